#include "platform/report/report.h"

#include <algorithm>
#include <optional>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/table.h"
#include "platform/base/text.h"

namespace kempa::report {

using table::Expr;
using table::Field;
using table::FieldType;
using table::Value;

// ---------------------------------------------------------------------------------------------
// Run values and documents

RunValues& RunValues::set(const std::string& name, Value v) {
  for (auto& [n, val] : values_)
    if (equalNoCase(n, name)) {
      val = std::move(v);
      return *this;
    }
  values_.emplace_back(name, std::move(v));
  return *this;
}

const Value* RunValues::find(const std::string& name) const {
  for (const auto& [n, val] : values_)
    if (equalNoCase(n, name)) return &val;
  return nullptr;
}

std::vector<std::string> RunValues::names() const {
  std::vector<std::string> out;
  for (const auto& [n, v] : values_) out.push_back(n);
  return out;
}

std::string Document::plainText() const {
  std::string out;
  for (const auto& page : pages)
    for (const auto& l : page) out += l + "\n";
  return out;
}

std::string Document::printerText() const {
  std::string out;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += "\f";
    for (const auto& l : pages[p]) out += l + "\n";
  }
  return out;
}

std::vector<std::string> Document::lines() const {
  std::vector<std::string> out;
  for (const auto& page : pages) out.insert(out.end(), page.begin(), page.end());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Formatting

namespace {

std::string ltrim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

std::string place(const std::string& s, int width, Align a) {
  std::string t = s.size() > static_cast<size_t>(width) ? s.substr(0, static_cast<size_t>(width)) : s;
  size_t w = static_cast<size_t>(width);
  size_t pad = w - t.size();
  switch (a) {
    case Align::Right: return std::string(pad, ' ') + t;
    case Align::Center: return std::string(pad / 2, ' ') + t + std::string(pad - pad / 2, ' ');
    default: return t + std::string(pad, ' ');
  }
}

// The lines of a text `width` wide: each line of the text, broken at the last blank that lets
// it fit (or cut where there is none).
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t nl = text.find('\n', pos);
    std::string para = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    para = rtrim(para);
    if (para.empty()) out.emplace_back();
    while (!para.empty()) {
      if (para.size() <= width) {
        out.push_back(para);
        break;
      }
      size_t cut = para.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) {
        out.push_back(para.substr(0, width));
        para = para.substr(width);
      } else {
        out.push_back(rtrim(para.substr(0, cut)));
        para = ltrim(para.substr(cut + 1));
      }
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

std::string keyText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Numeric: return v.num().toString();
    case Value::Kind::Logical: return v.truth() ? "T" : "F";
    default: return v.str();
  }
}

bool isName(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!(alpha || (i > 0 && c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> formatValue(const Value& v, const Item& item, int decimals) {
  int w = item.width;
  Align a = item.align;
  std::string s;
  switch (v.kind()) {
    case Value::Kind::Numeric: {
      if (a == Align::Auto) a = Align::Right;
      s = item.amount ? v.num().toPrint(decimals) : v.num().toString(decimals);
      if (static_cast<int>(s.size()) > w) s = std::string(static_cast<size_t>(w), '*');
      return {place(s, w, a)};
    }
    case Value::Kind::Logical:
      s = w >= 3 ? (v.truth() ? ".T." : ".F.") : (v.truth() ? "T" : "F");
      break;
    case Value::Kind::Date: {
      const std::string& d = v.str();
      s = (d.size() == 8 && d != "        ") ? d.substr(6, 2) + "." + d.substr(4, 2) + "." + d.substr(0, 4) : "";
      break;
    }
    default:
      s = v.str();
  }
  if (item.stretch) {
    std::vector<std::string> lines = wrap(s, static_cast<size_t>(w));
    if (a == Align::Right || a == Align::Center)
      for (auto& l : lines) l = place(ltrim(l), w, a);
    else
      for (auto& l : lines) l = place(l, w, Align::Left);
    if (lines.empty()) lines.emplace_back(static_cast<size_t>(w), ' ');
    return lines;
  }
  size_t nl = s.find('\n');
  if (nl != std::string::npos) s = s.substr(0, nl);
  if (!s.empty() && s.back() == '\r') s.pop_back();
  if (a == Align::Right || a == Align::Center) s = ltrim(rtrim(s));
  return {place(s, w, a)};
}

// ---------------------------------------------------------------------------------------------
// Compilation

namespace {

// Names of the variables under which related fields reach the expressions.
std::string relatedVar(const std::string& alias, const std::string& field) {
  return lowerAscii(alias) + "__" + lowerAscii(field);
}

struct Names {
  std::string mainName;  // the table's own name, which alias->field may also use
  const std::vector<Field>* main;
  const std::vector<std::pair<std::string, std::vector<Field>>>* related;
  std::vector<std::string> vars;  // run values then related fields
};

[[noreturn]] void malformed(const Layout& l, int line, const std::string& why) {
  throw Error(err::kLayoutMalformed,
              "Macheta gresita " + quote(l.name + " linia " + std::to_string(line)) + ": " + why,
              "layout");
}

// Rewrites alias->field of a related table into the variable that carries it; other names are
// left to the expression language. Literals ("...", '...', [...]) are passed over.
std::string rewrite(const Layout& l, int line, const std::string& text, const Names& sc) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' || c == '\'' || c == '[') {
      char close = c == '[' ? ']' : c;
      size_t e = text.find(close, i + 1);
      size_t end = e == std::string::npos ? text.size() : e + 1;
      out += text.substr(i, end - i);
      i = end;
      continue;
    }
    bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!start) {
      out += c;
      ++i;
      continue;
    }
    size_t b = i;
    while (i < text.size() && isName(text.substr(b, i - b + 1))) ++i;
    std::string name = text.substr(b, i - b);
    size_t j = i;
    while (j < text.size() && text[j] == ' ') ++j;
    const std::vector<Field>* fields = nullptr;
    for (const auto& [alias, f] : *sc.related)
      if (equalNoCase(alias, name)) fields = &f;
    if (!fields && text.compare(j, 2, "->") == 0 && !equalNoCase(name, sc.mainName))
      malformed(l, line, "tabela legata nedeclarata " + quote(name));
    if (fields && text.compare(j, 2, "->") == 0) {
      size_t k = j + 2;
      while (k < text.size() && text[k] == ' ') ++k;
      size_t fb = k;
      while (k < text.size() && isName(text.substr(fb, k - fb + 1))) ++k;
      std::string field = text.substr(fb, k - fb);
      bool known = false;
      for (const auto& f : *fields) known = known || equalNoCase(f.name, field);
      if (!known) malformed(l, line, "camp inexistent " + quote(name + "->" + field));
      // Numbers travel as their exact text, since a variable's kind is only known when evaluated.
      const Field* f = nullptr;
      for (const auto& x : *fields)
        if (equalNoCase(x.name, field)) f = &x;
      bool number = f->type == FieldType::Numeric || f->type == FieldType::Float || f->type == FieldType::Integer ||
                    f->type == FieldType::Double || f->type == FieldType::Currency;
      out += number ? "VAL(" + relatedVar(name, field) + ")" : relatedVar(name, field);
      i = k;
      continue;
    }
    out += name;
  }
  return out;
}

Expr compileIn(const Layout& l, int line, const std::string& text, const Names& sc) {
  std::string src = rewrite(l, line, text, sc);
  try {
    return Expr::compile(src, *sc.main, sc.vars);
  } catch (const Error& e) {
    malformed(l, line, e.message());
  }
}

// The field a bare name (or alias->name) stands for, to take its decimals.
const Field* bareField(const std::string& text, const Names& sc) {
  std::string t = text;
  t.erase(0, t.find_first_not_of(' '));
  t = rtrim(t);
  size_t arrow = t.find("->");
  if (arrow == std::string::npos) {
    for (const auto& f : *sc.main)
      if (equalNoCase(f.name, t)) return &f;
    return nullptr;
  }
  std::string alias = rtrim(t.substr(0, arrow)), name = ltrim(t.substr(arrow + 2));
  for (const auto& [a, fields] : *sc.related)
    if (equalNoCase(a, alias))
      for (const auto& f : fields)
        if (equalNoCase(f.name, name)) return &f;
  return nullptr;
}

struct CompiledItem {
  const Item* item;
  Expr expr;
  Expr when;
  int decimals = 2;
};

}  // namespace

struct Report::Compiled {
  const Band* band;
  std::vector<CompiledItem> items;
};

namespace {

Names makeScope(const Layout& l, const Fields& fields) {
  Names sc{fields.name, &fields.main, &fields.related, {}};
  for (const auto& v : l.vars) sc.vars.push_back(v);
  for (const auto& [alias, fs] : fields.related)
    for (const auto& f : fs) sc.vars.push_back(relatedVar(alias, f.name));
  return sc;
}

std::vector<Report::Compiled> compileBands(const Layout& l, const Names& sc) {
  std::vector<Report::Compiled> out;
  for (const auto& band : l.bands) {
    Report::Compiled c{&band, {}};
    for (const auto& it : band.items) {
      CompiledItem ci{&it, {}, {}, 2};
      if (it.kind == ItemKind::Field) {
        ci.expr = compileIn(l, it.line, it.text, sc);
        const Field* f = bareField(it.text, sc);
        ci.decimals = it.decimals >= 0 ? it.decimals : (f && f->type != FieldType::Character ? f->decimals : 2);
      }
      if (!it.when.empty()) {
        ci.when = compileIn(l, it.line, it.when, sc);
        if (ci.when.kind() != Value::Kind::Logical && ci.when.kind() != Value::Kind::Character)
          malformed(l, it.line, "conditia 'when' nu este logica");
      }
      c.items.push_back(std::move(ci));
    }
    out.push_back(std::move(c));
  }
  return out;
}

void requireRelated(const Layout& l, const Fields& fields) {
  for (const auto& r : l.related) {
    bool given = false;
    for (const auto& [alias, f] : fields.related) given = given || equalNoCase(alias, r.alias);
    if (!given)
      throw Error(err::kRelatedMissing, "Tabela legata nedata " + quote(l.name + ": " + r.alias), "layout");
  }
}

}  // namespace

void checkLayout(const Layout& layout, const Fields& fields) {
  requireRelated(layout, fields);
  // Only the related tables the layout declares are visible to it.
  Fields visible{fields.name, fields.main, {}};
  for (const auto& r : layout.related)
    for (const auto& rf : fields.related)
      if (equalNoCase(rf.first, r.alias)) visible.related.push_back(rf);
  Names sc = makeScope(layout, visible);
  Names keyScope{visible.name, &visible.main, &visible.related, {layout.vars.begin(), layout.vars.end()}};
  for (const auto& g : layout.groups) compileIn(layout, 0, g, sc);
  for (const auto& r : layout.related) compileIn(layout, 0, r.key, keyScope);
  compileBands(layout, sc);
}

// ---------------------------------------------------------------------------------------------
// The run

Report::Report(const Layout& layout, table::Table& t, std::vector<RelatedTable> related)
    : layout_(layout), table_(&t) {
  Fields fields{t.name(), t.fields(), {}};
  for (const auto& r : layout_.related) {
    const RelatedTable* given = nullptr;
    for (const auto& g : related)
      if (equalNoCase(g.alias, r.alias) && g.table) given = &g;
    if (!given)
      throw Error(err::kRelatedMissing, "Tabela legata nedata " + quote(layout_.name + ": " + r.alias),
                  "layout");
    related_.push_back(*given);
    fields.related.emplace_back(r.alias, given->table->fields());
  }
  Names sc = makeScope(layout_, fields);
  varNames_ = sc.vars;
  Names keyScope{fields.name, &fields.main, &fields.related, {layout_.vars.begin(), layout_.vars.end()}};
  for (const auto& g : layout_.groups) groups_.push_back(compileIn(layout_, 0, g, sc));
  for (const auto& r : layout_.related) keys_.push_back(compileIn(layout_, 0, r.key, keyScope));
  compiled_ = compileBands(layout_, sc);
}

Report::~Report() = default;

namespace {

// The pages of one run, filled band by band.
class Pages {
 public:
  Pages(const Layout& l, const std::vector<Report::Compiled>& bands, table::Table& t)
      : l_(l), bands_(bands), t_(t) {
    const Report::Compiled* pf = find(BandKind::PageFooter, 0);
    reserve_ = pf ? pf->band->lines : 0;
  }

  std::vector<Value> vars;  // the current values of every variable

  const Report::Compiled* find(BandKind k, int level) const {
    for (const auto& b : bands_)
      if (b.band->kind == k && b.band->level == level) return &b;
    return nullptr;
  }

  // The lines of a band over the current row.
  std::vector<std::string> render(const Report::Compiled& c) {
    const Band& band = *c.band;
    const size_t width = static_cast<size_t>(l_.width);
    struct Cell {
      const CompiledItem* ci;
      std::vector<std::string> lines;
    };
    std::vector<Cell> cells;
    std::vector<int> extra(static_cast<size_t>(band.lines), 0);
    for (const auto& ci : c.items) {
      const Item& it = *ci.item;
      if (!ci.when.empty()) {
        Value w = t_.eval(ci.when, vars);
        if (w.kind() == Value::Kind::Logical ? !w.truth() : w.str().find_first_not_of(' ') == std::string::npos)
          continue;
      }
      Cell cell{&ci, {}};
      switch (it.kind) {
        case ItemKind::Text: cell.lines = {it.text}; break;
        case ItemKind::PageNumber:
          cell.lines = {place(std::to_string(page_), it.width, it.align == Align::Auto ? Align::Right : it.align)};
          break;
        case ItemKind::Field: cell.lines = formatValue(t_.eval(ci.expr, vars), it, ci.decimals); break;
      }
      if (it.row < band.lines)
        extra[static_cast<size_t>(it.row)] =
            std::max(extra[static_cast<size_t>(it.row)], static_cast<int>(cell.lines.size()) - 1);
      cells.push_back(std::move(cell));
    }
    std::vector<int> at(static_cast<size_t>(band.lines), 0);  // output line of each band line
    int total = 0;
    for (int r = 0; r < band.lines; ++r) {
      at[static_cast<size_t>(r)] = total;
      total += 1 + extra[static_cast<size_t>(r)];
    }
    std::vector<std::string> out(static_cast<size_t>(total), std::string(width, ' '));
    for (const auto& cell : cells) {
      const Item& it = *cell.ci->item;
      if (it.row >= band.lines) continue;
      for (size_t k = 0; k < cell.lines.size(); ++k) {
        std::string& line = out[static_cast<size_t>(at[static_cast<size_t>(it.row)]) + k];
        size_t col = static_cast<size_t>(it.col);
        if (col >= width) continue;
        const std::string& s = cell.lines[k];
        line.replace(col, std::min(s.size(), width - col), s.substr(0, width - col));
      }
    }
    for (auto& line : out) line = rtrim(line);
    return out;
  }

  void band(BandKind k, int level = 0) {
    if (const auto* c = find(k, level)) emit(render(*c));
  }

  void begin(int firstPage) {
    page_ = firstPage;
    band(BandKind::Title);
    header();
  }

  void end() {
    footer();
    pages_.push_back(std::move(current_));
  }

  std::vector<std::vector<std::string>> take() { return std::move(pages_); }

 private:
  bool paged() const { return l_.pageLength > 0; }
  int body() const { return std::max(1, l_.pageLength - reserve_); }

  void header() {
    if (const auto* c = find(BandKind::PageHeader, 0)) {
      auto lines = render(*c);
      current_.insert(current_.end(), lines.begin(), lines.end());
    }
    headerEnd_ = current_.size();
  }

  void footer() {
    if (paged())
      while (current_.size() < static_cast<size_t>(body())) current_.emplace_back();
    if (const auto* c = find(BandKind::PageFooter, 0)) {
      auto lines = render(*c);
      current_.insert(current_.end(), lines.begin(), lines.end());
    }
  }

  void breakPage() {
    footer();
    pages_.push_back(std::move(current_));
    current_.clear();
    ++page_;
    header();
  }

  void emit(const std::vector<std::string>& lines) {
    if (!paged()) {
      current_.insert(current_.end(), lines.begin(), lines.end());
      return;
    }
    size_t room = static_cast<size_t>(body());
    bool hasBody = current_.size() > headerEnd_;
    // A band that fits on a fresh page is kept together.
    if (hasBody && current_.size() + lines.size() > room && headerEnd_ + lines.size() <= room) breakPage();
    for (const auto& line : lines) {
      if (current_.size() >= room && current_.size() > headerEnd_) breakPage();
      current_.push_back(line);
    }
  }

  const Layout& l_;
  const std::vector<Report::Compiled>& bands_;
  table::Table& t_;
  int reserve_ = 0;                               // lines kept for the page footer
  int page_ = 1;
  std::vector<std::string> current_;              // lines of the page being filled
  size_t headerEnd_ = 0;                          // where its page header ends
  std::vector<std::vector<std::string>> pages_;   // finished pages
};

}  // namespace

Document Report::run(const RunValues& values, const Scope& scope) {
  table::Table& t = *table_;
  Pages r(layout_, compiled_, t);
  r.vars.assign(varNames_.size(), Value());
  for (size_t i = 0; i < layout_.vars.size(); ++i)
    if (const Value* v = values.find(layout_.vars[i])) r.vars[i] = *v;

  // Related tables are sought in the tag the layout names; their order is given back after.
  std::vector<std::string> formerOrder;
  for (size_t i = 0; i < related_.size(); ++i) {
    formerOrder.push_back(related_[i].table->order());
    if (!layout_.related[i].tag.empty()) related_[i].table->setOrder(layout_.related[i].tag);
  }
  struct Restore {
    std::vector<RelatedTable>& rel;
    std::vector<std::string>& order;
    ~Restore() {
      for (size_t i = 0; i < rel.size(); ++i) {
        try {
          rel[i].table->setOrder(order[i]);
        } catch (...) {
        }
      }
    }
  } restore{related_, formerOrder};

  // Puts the related rows and their field values in place for the current row.
  auto relate = [&] {
    size_t v = layout_.vars.size();
    for (size_t i = 0; i < related_.size(); ++i) {
      table::Table& rt = *related_[i].table;
      Value key = t.eval(keys_[i], std::span<const Value>(r.vars.data(), layout_.vars.size()));
      if (key.kind() != Value::Kind::Character) {
        rt.seek(key);
      } else if (key.str().empty()) {
        rt.goBottom();  // an empty key relates no row (as a prefix it would match the first)
        rt.skip(1);
      } else {
        rt.seek(key.str());
      }
      for (int f = 0; f < rt.fieldCount(); ++f) {
        Value fv = rt.value(f);
        r.vars[v++] = fv.kind() == Value::Kind::Numeric ? Value::text(fv.num().toString()) : std::move(fv);
      }
    }
  };
  auto groupKeys = [&] {
    std::vector<std::string> k;
    for (const auto& g : groups_) k.push_back(keyText(t.eval(g, r.vars)));
    return k;
  };

  const int levels = static_cast<int>(groups_.size());
  auto inScope = [&] { return !t.eof() && (scope.key.empty() || t.keyStartsWith(scope.key)); };
  if (scope.key.empty()) t.goTop();
  else t.seek(scope.key);

  relate();  // before the first row (also when there is none) the related rows are blank
  r.begin(scope.firstPage);
  Document doc;
  std::vector<std::string> prev;
  long prevRec = 0;
  while (inScope()) {
    long rec = t.recno();
    relate();
    std::vector<std::string> keys = groupKeys();
    int from = 0;  // outermost level that starts here (levels: none)
    if (doc.rows == 0) {
      from = 1;
    } else {
      from = levels + 1;
      for (int g = 0; g < levels; ++g)
        if (keys[static_cast<size_t>(g)] != prev[static_cast<size_t>(g)]) {
          from = g + 1;
          break;
        }
      if (from <= levels) {
        t.go(prevRec);
        relate();
        for (int g = levels; g >= from; --g) r.band(BandKind::GroupFooter, g);
        t.go(rec);
        relate();
      }
    }
    for (int g = from; g <= levels; ++g) r.band(BandKind::GroupHeader, g);
    r.band(BandKind::Detail);
    ++doc.rows;
    prev = std::move(keys);
    prevRec = rec;
    t.skip(1);
  }
  if (doc.rows > 0) {
    t.go(prevRec);
    relate();
    for (int g = levels; g >= 1; --g) r.band(BandKind::GroupFooter, g);
  }
  r.band(BandKind::Summary);
  r.end();
  if (doc.rows > 0) {
    t.go(prevRec);
    t.skip(1);
  }
  doc.pages = r.take();
  return doc;
}

}  // namespace kempa::report
