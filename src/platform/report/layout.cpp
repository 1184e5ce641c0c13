#include "platform/report/layout.h"

#include <algorithm>
#include <charconv>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/files/files.h"

namespace kempa::report {

namespace {

constexpr std::string_view kMagic = "KEMPA LAYOUT 1";
constexpr const char* kExtension = ".lay";
constexpr int kMaxWidth = 999;
constexpr int kMaxPage = 9999;
constexpr int kMaxBandLines = 99;

struct BandName {
  BandKind kind;
  const char* word;
  bool grouped;
};
constexpr BandName kBands[] = {
    {BandKind::Title, "title", false},           {BandKind::PageHeader, "pageheader", false},
    {BandKind::GroupHeader, "groupheader", true}, {BandKind::Detail, "detail", false},
    {BandKind::GroupFooter, "groupfooter", true}, {BandKind::PageFooter, "pagefooter", false},
    {BandKind::Summary, "summary", false},
};

bool isName(std::string_view s) {
  if (s.empty() || s.size() > 30) return false;
  auto c0 = s[0];
  if (!((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z') || c0 == '_')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

std::string rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(" \t\r");
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// One statement: its words before "=", and what follows "=" (the expression or literal).
struct Statement {
  std::vector<std::string> words;
  bool hasTail = false;
  std::string tail;
};

// Splits a statement line. Words are separated by blanks; "when(...)" and "amount(...)" keep
// their parenthesised part whole (quotes respected); a lone "=" starts the tail.
bool split(std::string_view line, Statement& st, std::string& why) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == '=') {
      st.hasTail = true;
      ++i;
      if (i < line.size() && line[i] == ' ') ++i;
      st.tail = rtrim(line.substr(i));
      return true;
    }
    size_t start = i;
    int depth = 0;
    char quote = 0;
    while (i < line.size()) {
      char c = line[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        if (depth > 0) quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth < 0) {
          why = "paranteza inchisa in plus";
          return false;
        }
      } else if ((c == ' ' || c == '\t') && depth == 0) {
        break;
      }
      ++i;
    }
    if (depth > 0 || quote) {
      why = "paranteza sau ghilimele neinchise";
      return false;
    }
    st.words.emplace_back(line.substr(start, i - start));
  }
  return true;
}

bool number(const std::string& s, int& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

class Parser {
 public:
  Parser(std::string_view text, const std::string& name) : text_(text), name_(name) {}

  Layout run() {
    Layout l;
    l.name = name_;
    bool magic = false;
    size_t pos = 0;
    while (pos <= text_.size()) {
      size_t nl = text_.find('\n', pos);
      std::string_view raw = text_.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? text_.size() + 1 : nl + 1;
      ++lineNo_;
      std::string line = rtrim(raw);
      size_t b = line.find_first_not_of(" \t");
      if (b == std::string::npos || line[b] == '#') continue;
      line = line.substr(b);
      if (!magic) {
        if (line != kMagic) fail("lipseste antetul '" + std::string(kMagic) + "'");
        magic = true;
        continue;
      }
      statement(l, line);
    }
    if (!magic) fail("fisier gol");
    for (const auto& band : l.bands)
      for (const auto& it : band.items)
        if (it.col + it.width > l.width) {
          lineNo_ = it.line;
          fail("element dincolo de latimea machetei");
        }
    for (const auto& band : l.bands)
      if ((band.kind == BandKind::GroupHeader || band.kind == BandKind::GroupFooter) &&
          band.level > static_cast<int>(l.groups.size())) {
        lineNo_ = band.items.empty() ? lineNo_ : band.items.front().line;
        fail("banda de grup " + std::to_string(band.level) + " fara grup");
      }
    return l;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw Error(err::kLayoutMalformed,
                "Macheta gresita " + quote(name_ + " linia " + std::to_string(lineNo_)) + ": " + why,
                "layout");
  }

  int num(const std::string& s, const char* what, int max) const {
    int v = 0;
    if (!number(s, v) || v > max) fail("valoare gresita pentru " + std::string(what) + ": " + s);
    return v;
  }

  void statement(Layout& l, const std::string& line) {
    Statement st;
    std::string why;
    if (!split(line, st, why)) fail(why);
    if (st.words.empty()) fail("instructiune fara nume");
    const std::string& w = st.words[0];
    auto words = [&](size_t n) {
      if (st.words.size() != n) fail("numar gresit de cuvinte in '" + w + "'");
    };
    auto tail = [&](bool want) {
      if (st.hasTail != want) fail(want ? "lipseste '=' in '" + w + "'" : "'=' in plus in '" + w + "'");
      if (want && st.tail.empty() && w != "text") fail("expresie lipsa in '" + w + "'");
    };
    if (w == "width") {
      words(2), tail(false);
      l.width = num(st.words[1], "latime", kMaxWidth);
      if (l.width < 1) fail("latime gresita: 0");
    } else if (w == "page") {
      if (st.words.size() != 2) return item(l, st);
      tail(false);
      l.pageLength = num(st.words[1], "lungime de pagina", kMaxPage);
    } else if (w == "var") {
      words(2), tail(false);
      if (!isName(st.words[1])) fail("nume gresit de valoare: " + st.words[1]);
      l.vars.push_back(st.words[1]);
    } else if (w == "related") {
      tail(true);
      Related r;
      if ((st.words.size() != 3 && st.words.size() != 5) || st.words.back() != "key")
        fail("se asteapta 'related ALIAS [tag ETICHETA] key = EXPRESIE'");
      r.alias = st.words[1];
      if (!isName(r.alias)) fail("nume gresit de tabela legata: " + r.alias);
      if (st.words.size() == 5) {
        if (st.words[2] != "tag") fail("cuvant necunoscut: " + st.words[2]);
        r.tag = st.words[3];
      }
      r.key = st.tail;
      l.related.push_back(std::move(r));
    } else if (w == "group") {
      words(1), tail(true);
      l.groups.push_back(st.tail);
    } else if (w == "band") {
      tail(false);
      band(l, st);
    } else if (w == "text" || w == "field") {
      item(l, st);
    } else {
      fail("instructiune necunoscuta: " + w);
    }
  }

  void band(Layout& l, const Statement& st) {
    if (st.words.size() < 2) fail("banda fara tip");
    const BandName* bn = nullptr;
    for (const auto& b : kBands)
      if (st.words[1] == b.word) bn = &b;
    if (!bn) fail("tip de banda necunoscut: " + st.words[1]);
    size_t i = 2;
    Band band;
    band.kind = bn->kind;
    if (bn->grouped) {
      if (st.words.size() <= i) fail("banda de grup fara nivel");
      band.level = num(st.words[i++], "nivel de grup", 99);
      if (band.level < 1) fail("nivel de grup gresit: 0");
    }
    if (st.words.size() != i + 2 || st.words[i] != "lines") fail("lipseste 'lines N' la banda");
    band.lines = num(st.words[i + 1], "numar de linii", kMaxBandLines);
    if (l.band(band.kind, band.level)) fail("banda repetata: " + st.words[1]);
    l.bands.push_back(std::move(band));
    inBand_ = true;
    current_ = l.bands.size() - 1;
  }

  void item(Layout& l, const Statement& st) {
    if (!inBand_) fail("element inaintea oricarei benzi");
    Band& band = l.bands[current_];
    const std::string& w = st.words[0];
    Item it;
    it.line = lineNo_;
    size_t need = w == "text" ? 3 : 4;
    if (st.words.size() < need) fail("lipsesc pozitia sau latimea in '" + w + "'");
    it.row = num(st.words[1], "rand", kMaxBandLines);
    it.col = num(st.words[2], "coloana", kMaxWidth);
    if (w == "text") {
      if (st.words.size() != 3) fail("cuvinte in plus in 'text'");
      if (!st.hasTail) fail("lipseste '=' in 'text'");
      it.kind = ItemKind::Text;
      it.text = st.tail;
      it.width = static_cast<int>(it.text.size());
    } else {
      it.kind = w == "page" ? ItemKind::PageNumber : ItemKind::Field;
      it.width = num(st.words[3], "latime", kMaxWidth);
      if (it.width < 1) fail("latime gresita: 0");
      for (size_t i = 4; i < st.words.size(); ++i) option(it, st.words[i]);
      if (it.kind == ItemKind::Field) {
        if (!st.hasTail || st.tail.empty()) fail("expresie lipsa in 'field'");
        it.text = st.tail;
      } else if (st.hasTail) {
        fail("'=' in plus in 'page'");
      }
    }
    if (it.row >= band.lines) fail("randul " + std::to_string(it.row) + " este in afara benzii");
    band.items.push_back(std::move(it));
  }

  void option(Item& it, const std::string& o) {
    if (o == "amount") {
      it.amount = true;
    } else if (o.rfind("amount(", 0) == 0 && o.back() == ')') {
      it.amount = true;
      it.decimals = num(o.substr(7, o.size() - 8), "numar de zecimale", 9);
    } else if (o.rfind("decimals(", 0) == 0 && o.back() == ')') {
      it.decimals = num(o.substr(9, o.size() - 10), "numar de zecimale", 9);
    } else if (o == "left") {
      it.align = Align::Left;
    } else if (o == "right") {
      it.align = Align::Right;
    } else if (o == "center") {
      it.align = Align::Center;
    } else if (o == "stretch") {
      it.stretch = true;
    } else if (o.rfind("when(", 0) == 0 && o.back() == ')') {
      it.when = o.substr(5, o.size() - 6);
      if (it.when.find_first_not_of(' ') == std::string::npos) fail("conditie goala in 'when'");
    } else {
      fail("optiune necunoscuta: " + o);
    }
  }

  std::string_view text_;
  std::string name_;
  int lineNo_ = 0;
  bool inBand_ = false;  // a band was opened
  size_t current_ = 0;   // index of the band items go into
};

int rank(const Band& b) {
  for (size_t i = 0; i < std::size(kBands); ++i)
    if (kBands[i].kind == b.kind) return static_cast<int>(i);
  return 0;
}

}  // namespace

const char* bandWord(BandKind kind) {
  for (const auto& b : kBands)
    if (b.kind == kind) return b.word;
  return "";
}

const Band* Layout::band(BandKind kind, int level) const {
  for (const auto& b : bands)
    if (b.kind == kind && b.level == level) return &b;
  return nullptr;
}

Band* Layout::band(BandKind kind, int level) {
  for (auto& b : bands)
    if (b.kind == kind && b.level == level) return &b;
  return nullptr;
}

Band& Layout::ensure(BandKind kind, int level) {
  if (Band* b = band(kind, level)) return *b;
  Band nb;
  nb.kind = kind;
  nb.level = level;
  bands.push_back(nb);
  std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    return a.kind == BandKind::GroupFooter ? a.level > b.level : a.level < b.level;
  });
  return *band(kind, level);
}

Layout parseLayout(std::string_view text, const std::string& name) { return Parser(text, name).run(); }

std::string formatLayout(const Layout& l) {
  std::string out;
  out += kMagic;
  out += "\n";
  out += "width " + std::to_string(l.width) + "\n";
  out += "page " + std::to_string(l.pageLength) + "\n";
  for (const auto& v : l.vars) out += "var " + v + "\n";
  for (const auto& r : l.related) {
    out += "related " + r.alias;
    if (!r.tag.empty()) out += " tag " + r.tag;
    out += " key = " + r.key + "\n";
  }
  for (const auto& g : l.groups) out += "group = " + g + "\n";
  std::vector<const Band*> order;
  for (const auto& b : l.bands) order.push_back(&b);
  std::stable_sort(order.begin(), order.end(), [](const Band* a, const Band* b) {
    int ra = rank(*a), rb = rank(*b);
    if (ra != rb) return ra < rb;
    return a->kind == BandKind::GroupFooter ? a->level > b->level : a->level < b->level;
  });
  for (const Band* b : order) {
    out += "\nband ";
    out += bandWord(b->kind);
    if (b->level > 0) out += " " + std::to_string(b->level);
    out += " lines " + std::to_string(b->lines) + "\n";
    std::vector<const Item*> items;
    for (const auto& it : b->items) items.push_back(&it);
    std::stable_sort(items.begin(), items.end(), [](const Item* x, const Item* y) {
      return x->row != y->row ? x->row < y->row : x->col < y->col;
    });
    for (const Item* it : items) {
      std::string pos = std::to_string(it->row) + " " + std::to_string(it->col);
      if (it->kind == ItemKind::Text) {
        out += "text " + pos + " = " + rtrim(it->text) + "\n";
        continue;
      }
      out += (it->kind == ItemKind::PageNumber ? "page " : "field ") + pos + " " +
             std::to_string(it->width);
      if (it->amount) out += it->decimals >= 0 ? " amount(" + std::to_string(it->decimals) + ")" : " amount";
      else if (it->decimals >= 0) out += " decimals(" + std::to_string(it->decimals) + ")";
      if (it->align == Align::Left) out += " left";
      if (it->align == Align::Right) out += " right";
      if (it->align == Align::Center) out += " center";
      if (it->stretch) out += " stretch";
      if (!it->when.empty()) out += " when(" + it->when + ")";
      if (it->kind == ItemKind::Field) out += " = " + it->text;
      out += "\n";
    }
  }
  return out;
}

fs::path layoutPath(const fs::path& dir, const std::string& name) {
  return files::locate(dir / (name + kExtension));
}

bool layoutExists(const fs::path& dir, const std::string& name) {
  return files::fileExists(dir, name + kExtension);
}

Layout loadLayout(const fs::path& dir, const std::string& name) {
  if (!layoutExists(dir, name))
    throw Error(err::kLayoutMissing, "Macheta inexistenta " + quote(name), "layout");
  std::string text;
  try {
    text = files::readText(layoutPath(dir, name));
  } catch (const Error&) {
    throw Error(err::kLayoutMissing, "Macheta necitibila " + quote(name), "layout");
  }
  return parseLayout(text, name);
}

void saveLayout(const fs::path& dir, const Layout& layout) {
  files::writeText(layoutPath(dir, layout.name), formatLayout(layout));
}

std::vector<std::string> listLayouts(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& f : files::listFiles(dir, prefix + "*" + kExtension))
    out.push_back(f.substr(0, f.size() - std::string_view(kExtension).size()));
  return out;
}

Layout skeleton(const std::string& name, int width) {
  Layout l;
  l.name = name;
  l.width = width;
  l.ensure(BandKind::PageHeader);
  l.ensure(BandKind::Detail);
  l.ensure(BandKind::Summary);
  return l;
}

}  // namespace kempa::report
