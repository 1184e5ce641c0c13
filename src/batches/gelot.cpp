/*
 * Adds to a batch the zero rows it lacks for every pairing of the chosen holders and indicators.
 * The indicators are first collected from `nomind` in full, by one of two rules, and only then
 * does appendMissing() go through the holders and write to the batch. gelot() and gefun() differ
 * only in the collecting rule, and generate() chooses between them by the types asked for.
 */
#include "batches/gelot.h"

#include "batches/batch.h"

#include <algorithm>

#include "platform/base/decimal.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace kempa::batches {

namespace {

// Walks the `nomind` rows of `type` whose code begins with `prefix`, in `cheie1` order, calling
// `take` with the rows of `form` and line "1"; `take` returns false to stop.
void walk(table::Table& nomind, const std::string& type, const std::string& prefix,
          const std::string& form, const std::function<bool(const std::string& code)>& take) {
  nomind.setOrder("cheie1");
  // The key is a prefix: type "01" with prefix "51" meets the codes "51", "5101" and "510102"
  // alike, so a caller wanting less must filter in `take`.
  std::string key = padTo(type, 2) + prefix;
  if (!nomind.seek(key)) return;
  for (; !nomind.eof() && nomind.keyStartsWith(key); nomind.skip()) {
    if (nomind.str("codform") != padTo(form, 2) || nomind.str("nrrd") != "1") continue;
    if (!take(rtrim(nomind.str("codind")))) return;
  }
}

}  // namespace

std::vector<Indicator> ordinaryIndicators(table::Table& nomind, const Generation& g) {
  std::vector<Indicator> out;
  for (const Indicator& ch : g.chapters) {
    std::string chapter = rtrim(ch.code);
    for (const std::string& type : g.types) {
      if (type == "13" || type == "14") {
        // Types "13" and "14" join a chapter to a detail of type "06" or "07": chapter "5101" with
        // detail "20" looks for codes beginning "510120". Details of the other type are passed
        // over.
        const char* detailType = type == "13" ? "06" : "07";
        for (const Indicator& d : g.details) {
          if (d.type != detailType) continue;
          std::string combined = chapter + rtrim(d.code);
          walk(nomind, type, combined, g.form, [&](const std::string& code) {
            if (!code.empty()) out.push_back({type, code});
            return false;  // the first row alone
          });
        }
      } else {
        walk(nomind, type, chapter, g.form, [&](const std::string& code) {
          out.push_back({type, code});
          return true;
        });
      }
    }
  }
  return out;
}

std::vector<Indicator> formRowIndicators(table::Table& nomind, const Generation& g) {
  std::vector<Indicator> out;
  for (const Indicator& ch : g.chapters) {
    std::string chapter = padTo(rtrim(ch.code), 4);
    walk(nomind, "26", rtrim(ch.code), g.form, [&](const std::string& code) {
      // The walk matches by prefix, so chapter "51" also meets "5101"; comparing four padded
      // characters, "51  " against "5101", drops it.
      if (padTo(code, 4).substr(0, 4) == chapter) out.push_back({"26", code});
      return true;
    });
  }
  return out;
}

long appendMissing(table::Table& batch, const Generation& g, const std::vector<Indicator>& inds,
                   const AfterAppend& after) {
  if (!batch.exclusive())
    throw Error(table::err::kExclusiveNeeded, "Tabela nu este deschisa exclusiv " + quote(batch.name() + ".dbf"),
                "gelot");
  batch.setOrder("titind");
  std::vector<int> vals;
  for (int c = 1; c <= kValues; ++c) vals.push_back(batch.field(valField(c)));
  std::string form = padTo(g.form, 2);
  long appended = 0;
  for (const Holder& h : g.holders) {
    // The unit part is 1 + 1 + 10 + 2 = 14 characters; type (2) and code (14) complete the 30 of
    // the `titind` key. The fields set below must hold these same parts, or a second run would not
    // find the row and would append it again.
    std::string unit = "3" + padTo(h.sect, 1) + padTo(h.ord, 10) + form;
    for (const Indicator& ind : inds) {
      if (batch.seek(unit + padTo(ind.type, 2) + padTo(ind.code, 14), table::Match::Whole)) continue;
      batch.appendBlank();
      batch.setStr("tipunt", "3");
      batch.setStr("codsect", h.sect);
      batch.setStr("codord", h.ord);
      batch.setStr("codform", form);
      batch.setStr("tipind", ind.type);
      batch.setStr("codind", ind.code);
      batch.setNum("nrval", Decimal(g.nrval));
      batch.setNum("octv", Decimal(0));
      for (int f : vals) batch.setNum(f, Decimal(0));
      ++appended;
      if (after) after(appended);
    }
  }
  batch.flush();
  return appended;
}

long gelot(table::Table& batch, table::Table& nomind, const Generation& g, const AfterAppend& after) {
  return appendMissing(batch, g, ordinaryIndicators(nomind, g), after);
}

long gefun(table::Table& batch, table::Table& nomind, const Generation& g, const AfterAppend& after) {
  return appendMissing(batch, g, formRowIndicators(nomind, g), after);
}

long generate(table::Table& batch, table::Table& nomind, const Generation& g, const AfterAppend& after) {
  // One "26" among the types sends the whole generation to gefun(), whose collecting rule does not
  // read `g.types`: {"01", "26"} adds rows of type "26" only.
  bool byFormRow = std::find(g.types.begin(), g.types.end(), "26") != g.types.end();
  return byFormRow ? gefun(batch, nomind, g, after) : gelot(batch, nomind, g, after);
}

}  // namespace kempa::batches
