#include "reference/combined.h"

#include <array>

namespace kempa::reference {

namespace {

constexpr std::array<CombinedType, 11> kTypes{{
    {"09", "04", Level::chapter},
    {"10", "05", Level::chapter},
    {"13", "06", Level::chapter},
    {"14", "07", Level::chapter},
    {"15", "05", Level::subchapter},
    {"16", "06", Level::subchapter},
    {"17", "07", Level::subchapter},
    {"18", "05", Level::paragraph},
    {"19", "06", Level::paragraph},
    {"20", "07", Level::paragraph},
    {"26", "26", Level::chapter},
}};

// The functional codes of chapter `k` at `level`: the chapter itself, its subchapters (type 02)
// or its paragraphs (type 03), each once, in key order.
std::vector<std::string> levelCodes(const Nomenclator& nom, Level level, const std::string& k) {
  if (level == Level::chapter) return {k};
  const std::string type = level == Level::subchapter ? "02" : "03";
  std::vector<std::string> out;
  const auto& all = nom.byKey();
  for (auto it = all.lower_bound(type + k); it != all.end(); ++it) {
    const Indicator& ind = it->second;
    if (ind.tipind != type || ind.codind.compare(0, k.size(), k) != 0) break;
    out.push_back(ind.codind);
  }
  return out;
}

}  // namespace

std::string functionalPart(Level level, std::string_view code) {
  switch (level) {
    case Level::chapter: return headOf(code, 4) + "0000";
    case Level::subchapter: return headOf(code, 6) + "00";
    case Level::paragraph: return headOf(code, 8);
  }
  return {};
}

const CombinedType* combinedType(std::string_view tipind) {
  for (const auto& t : kTypes) {
    if (t.tipind == tipind) return &t;
  }
  return nullptr;
}

std::size_t economicStart(Level level) {
  switch (level) {
    case Level::chapter: return 4;
    case Level::subchapter: return 6;
    case Level::paragraph: return 8;
  }
  return 4;
}

std::vector<ChapterRow> chapterRows(const Nomenclator& nom) {
  std::vector<ChapterRow> out;
  for (const auto& [key, ind] : nom.byKey()) {
    bool chapter = ind.tipind == "01" && headOf(ind.codind, 2) >= "50" &&
                   ind.codind.size() >= 4 && ind.codind.substr(2, 2) != "00";
    if (chapter || ind.tipind == "50") out.push_back({headOf(ind.codind, 4), ind.texts});
  }
  return out;
}

std::string templateChapter(const Nomenclator& nom) {
  const auto& all = nom.byKey();
  auto it = all.lower_bound("26");
  if (it == all.end() || it->second.tipind != "26") return {};
  return headOf(it->second.codind, 4);
}

std::vector<BaseRow> baseRows(std::string_view tipind, const Nomenclator& nom) {
  const CombinedType* ct = combinedType(tipind);
  if (!ct) return {};
  std::vector<BaseRow> out;
  const std::string base(ct->baseType);
  const std::string tmpl = base == "26" ? templateChapter(nom) : std::string();
  const auto& all = nom.byKey();
  for (auto it = all.lower_bound(base); it != all.end() && it->second.tipind == base; ++it) {
    const Indicator& ind = it->second;
    if (base == "26") {
      if (headOf(ind.codind, 4) != tmpl) continue;
      out.push_back({ind.codind.size() > 4 ? headOf(ind.codind.substr(4), 5) : "", ind.texts});
    } else {
      out.push_back({ind.codind, ind.texts});
    }
  }
  return out;
}

ChapterFormSource chapterFormSource(const Nomenclator& nom, std::string_view k) {
  if (const Indicator* ch = nom.find("01", k)) return {ch->codform, ch->codsur};
  const auto& all = nom.byKey();
  for (auto it = all.lower_bound("50"); it != all.end() && it->second.tipind == "50"; ++it) {
    if (it->second.codind.compare(0, k.size(), k) == 0) {
      return {it->second.codform, it->second.codsur};
    }
  }
  return {};
}

std::string generatedParent(std::string_view tipind, std::string_view code, std::string_view base,
                            std::string_view baseParent) {
  const CombinedType* ct = combinedType(tipind);
  if (!ct || tipind == "26") return {};
  if (tipind == "09") return headOf(code, 4);
  std::string tail;
  if (ct->baseType == "05") {
    tail = rtrim(baseParent);
  } else if (ct->baseType == "06") {
    tail = headOf(base, 2);
  } else {
    tail = headOf(base, 4);
  }
  return headOf(functionalPart(ct->level, code) + tail, kCodindWidth);
}

std::vector<Indicator> buildCombinations(std::string_view tipind, const Nomenclator& nom,
                                         const std::vector<std::string>& chapters,
                                         const std::vector<std::string>& bases) {
  const CombinedType* ct = combinedType(tipind);
  if (!ct) return {};
  const std::string type(tipind);
  std::vector<Indicator> out;
  const std::string tmpl = type == "26" ? templateChapter(nom) : std::string();
  for (const std::string& k : chapters) {
    const ChapterFormSource chapter = chapterFormSource(nom, k);
    if (type == "26") {
      for (const std::string& r : bases) {
        const Indicator* model = nom.find("26", tmpl + r);
        if (!model) continue;
        Indicator c;
        c.tipind = type;
        c.codind = headOf(k + r, kCodindWidth);
        c.codform = model->codform;
        c.codsur = chapter.codsur;
        c.texts = model->texts;
        c.lines = model->lines;
        c.codsort = sortKey(type, c.codind);
        out.push_back(std::move(c));
      }
      continue;
    }
    for (const std::string& prefix : levelCodes(nom, ct->level, k)) {
      for (const std::string& b : bases) {
        const Indicator* base = nom.find(ct->baseType, b);
        Indicator c;
        c.tipind = type;
        c.codind = headOf(prefix + b, kCodindWidth);
        c.codform = chapter.codform;
        c.codsur = chapter.codsur;
        c.codparin = generatedParent(type, c.codind, b, base ? base->codparin : "");
        if (base) {
          c.texts = base->texts;
          c.lines = base->lines;
        }
        c.codsort = sortKey(type, c.codind);
        out.push_back(std::move(c));
      }
    }
  }
  return out;
}

}  // namespace kempa::reference
