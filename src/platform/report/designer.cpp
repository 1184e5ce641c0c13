#include "platform/report/designer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/report/report.h"
#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/form.h"
#include "platform/screen/list.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "platform/table/table.h"
#include "platform/base/text.h"

namespace kempa::report {

namespace sc = screen;
namespace key = screen::key;
using table::Field;
using table::FieldType;

DesignOffer DesignOffer::of(const table::Table& t) {
  DesignOffer o;
  o.table = t.name();
  o.fields = t.fields();
  return o;
}

// ---------------------------------------------------------------------------------------------
// Names an expression uses

namespace {

struct Uses {
  std::vector<std::string> names;    // identifiers that are not functions nor after "->"
  std::vector<std::string> aliases;  // identifiers before "->"
};

void scan(const std::string& text, Uses& u) {
  size_t i = 0;
  bool afterArrow = false;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' || c == '\'' || c == '[') {
      char close = c == '[' ? ']' : c;
      size_t e = text.find(close, i + 1);
      i = e == std::string::npos ? text.size() : e + 1;
      afterArrow = false;
      continue;
    }
    if (c == '.' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
      size_t e = text.find('.', i + 1);  // .AND. .T. and the like
      i = e == std::string::npos ? text.size() : e + 1;
      continue;
    }
    bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!start) {
      if (text.compare(i, 2, "->") == 0) {
        afterArrow = true;
        i += 2;
      } else {
        if (c != ' ') afterArrow = false;
        ++i;
      }
      continue;
    }
    size_t b = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    std::string name = text.substr(b, i - b);
    size_t j = i;
    while (j < text.size() && text[j] == ' ') ++j;
    if (text.compare(j, 2, "->") == 0) u.aliases.push_back(name);
    else if (!afterArrow && (j >= text.size() || text[j] != '(')) u.names.push_back(name);
    afterArrow = false;
  }
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::any_of(v.begin(), v.end(), [&](const std::string& x) { return equalNoCase(x, s); });
}

}  // namespace

void declareUsed(Layout& l, const DesignOffer& offer) {
  Uses u;
  for (const auto& g : l.groups) scan(g, u);
  for (const auto& b : l.bands)
    for (const auto& it : b.items) {
      if (it.kind == ItemKind::Field) scan(it.text, u);
      if (!it.when.empty()) scan(it.when, u);
    }
  for (const auto& v : offer.values) {
    bool isField = std::any_of(offer.fields.begin(), offer.fields.end(),
                               [&](const Field& f) { return equalNoCase(f.name, v.name); });
    if (!isField && contains(u.names, v.name) && !contains(l.vars, v.name)) l.vars.push_back(v.name);
  }
  for (const auto& r : offer.related) {
    bool declared = std::any_of(l.related.begin(), l.related.end(),
                                [&](const Related& x) { return equalNoCase(x.alias, r.alias); });
    if (!declared && contains(u.aliases, r.alias)) l.related.push_back({r.alias, r.tag, r.key});
  }
}

// ---------------------------------------------------------------------------------------------
// The editor

namespace {

constexpr const char* kHelp =
    "F2 camp  F3 benzi  F4 optiuni  F5 macheta  Ins/Ctrl+Y linie  F10 salvare  Esc iesire";
constexpr const char* kOccupied = "Locul este ocupat de alt camp!";
constexpr const char* kNoRoom = "Campul nu incape in latimea machetei!";
constexpr const char* kLastBand = "Macheta trebuie sa aiba cel putin o banda!";
constexpr const char* kHasErrors = "Macheta are erori si nu a fost salvata:";
constexpr const char* kUnreadable = "Macheta existenta nu poate fi citita; se porneste de la una noua:";
constexpr const char* kChanged = "Macheta a fost modificata.";
constexpr const char* kSaveQuestion = "Salvati modificarile? (d/n): ";
constexpr const char* kDeleteBand = "Stergeti banda cu tot continutul? (d/n): ";
constexpr const char* kGroupBands = "Stergeti intai benzile grupului ";
constexpr const char* kBeyondWidth = "Exista elemente dincolo de latimea noua!";
constexpr const char* kExpression = "<expresie>";
constexpr const char* kPageNumber = "<numar pagina>";
constexpr int kMaxGroups = 3;

std::string bandTitle(BandKind k, int level) {
  switch (k) {
    case BandKind::Title: return "Titlu";
    case BandKind::PageHeader: return "Antet pagina";
    case BandKind::GroupHeader: return "Antet grup " + std::to_string(level);
    case BandKind::Detail: return "Detaliu";
    case BandKind::GroupFooter: return "Subsol grup " + std::to_string(level);
    case BandKind::PageFooter: return "Subsol pagina";
    case BandKind::Summary: return "Sumar";
  }
  return "";
}

int rankOf(BandKind k) { return static_cast<int>(k); }

bool before(BandKind ka, int la, BandKind kb, int lb) {
  if (rankOf(ka) != rankOf(kb)) return rankOf(ka) < rankOf(kb);
  return ka == BandKind::GroupFooter ? la > lb : la < lb;
}

std::string picture(const Field& f) {
  std::string s(1, static_cast<char>(f.type));
  s += std::to_string(f.width);
  if (f.decimals > 0) s += "." + std::to_string(f.decimals);
  return s;
}

// Lines of at most `w` characters of a long message.
std::vector<std::string> cut(const std::string& s, size_t w) {
  std::vector<std::string> out;
  for (size_t p = 0; p < s.size(); p += w) out.push_back(s.substr(p, w));
  return out;
}

struct BandView {
  BandKind kind;
  int level;
  std::vector<std::string> text;  // literal rows, each as wide as the layout
  std::vector<Item> fields;       // field and page-number items
  bool empty = false;             // stored with no line: kept so while its one line stays blank
};

class Designer {
 public:
  Designer(sc::Terminal& t, std::filesystem::path dir, std::string name, const DesignOffer& offer)
      : t_(t), dir_(std::move(dir)), name_(std::move(name)), offer_(offer) {}

  bool run() {
    open();
    for (;;) {
      draw();
      sc::Key k = t_.getKey();
      if (k == key::F10) {
        if (save()) return true;
      } else if (k == key::Esc) {
        if (!changed_) return false;
        sc::Answer a = sc::confirmBox(t_, {kChanged}, kSaveQuestion);
        if (a.no()) return false;
        if (a.yes() && save()) return true;
      } else {
        handle(k);
      }
    }
  }

 private:
  // -- Loading and building ---------------------------------------------------------------

  void open() {
    Layout l = skeleton(name_);
    if (layoutExists(dir_, name_)) {
      try {
        l = loadLayout(dir_, name_);
      } catch (const Error& e) {
        std::vector<std::string> lines{kUnreadable};
        for (auto& s : cut(e.message(), 60)) lines.push_back(s);
        sc::tell(t_, lines);
        l = skeleton(name_);
      }
    }
    base_ = l;
    base_.bands.clear();
    bands_.clear();
    for (const auto& b : l.bands) {
      BandView v{b.kind, b.level, std::vector<std::string>(static_cast<size_t>(std::max(b.lines, 1)),
                                                           std::string(static_cast<size_t>(l.width), ' ')),
                 {}, b.lines == 0};
      for (const auto& it : b.items) {
        if (it.kind == ItemKind::Text) {
          std::string& row = v.text[static_cast<size_t>(it.row)];
          for (size_t i = 0; i < it.text.size() && it.col + i < row.size(); ++i) row[it.col + i] = it.text[i];
        } else {
          v.fields.push_back(it);
        }
      }
      bands_.push_back(std::move(v));
    }
    if (bands_.empty()) addBand(BandKind::Detail, 0);
    band_ = 0;
    for (size_t i = 0; i < bands_.size(); ++i)
      if (bands_[i].kind == BandKind::Detail) band_ = static_cast<int>(i);
  }

  Layout build() const {
    Layout l = base_;
    l.name = name_;
    for (const auto& v : bands_) {
      Band b;
      b.kind = v.kind;
      b.level = v.level;
      b.lines = static_cast<int>(v.text.size());
      if (v.empty && b.lines == 1 && v.fields.empty() && v.text[0].find_first_not_of(' ') == std::string::npos)
        b.lines = 0;
      for (int r = 0; r < b.lines; ++r) {
        const std::string& row = v.text[static_cast<size_t>(r)];
        int c = 0;
        const int w = static_cast<int>(row.size());
        while (c < w) {
          if (fieldAt(v, r, c)) {
            ++c;
            continue;
          }
          int s = c;
          while (c < w && !fieldAt(v, r, c)) ++c;
          std::string run = row.substr(static_cast<size_t>(s), static_cast<size_t>(c - s));
          size_t first = run.find_first_not_of(' ');
          if (first == std::string::npos) continue;
          Item it;
          it.kind = ItemKind::Text;
          it.row = r;
          it.col = s + static_cast<int>(first);
          it.text = trim(run);
          it.width = static_cast<int>(it.text.size());
          b.items.push_back(std::move(it));
        }
      }
      for (const auto& f : v.fields) b.items.push_back(f);
      l.bands.push_back(std::move(b));
    }
    return l;
  }

  Fields fieldsFor(const Layout& l) const {
    Fields f{offer_.table, offer_.fields, {}};
    for (const auto& r : offer_.related)
      if (std::any_of(l.related.begin(), l.related.end(), [&](const Related& x) { return equalNoCase(x.alias, r.alias); }))
        f.related.emplace_back(r.alias, r.fields);
    return f;
  }

  // The built layout as the engine sees it, or the message of what it refuses.
  bool verify(Layout& out, std::string& why) const {
    Layout l = build();
    declareUsed(l, offer_);
    try {
      Layout back = parseLayout(formatLayout(l), name_);
      back.name = name_;
      checkLayout(back, fieldsFor(back));
      out = l;
      return true;
    } catch (const Error& e) {
      why = e.message();
      return false;
    }
  }

  bool save() {
    Layout l;
    std::string why;
    if (!verify(l, why)) {
      std::vector<std::string> lines{kHasErrors};
      for (auto& s : cut(why, 60)) lines.push_back(s);
      sc::tell(t_, lines);
      return false;
    }
    try {
      saveLayout(dir_, l);
    } catch (const Error& e) {
      sc::tell(t_, cut(e.message(), 60));
      return false;
    }
    sc::notify(t_, {kDesignerSaved}, std::chrono::seconds(3));
    changed_ = false;
    return true;
  }

  // -- Geometry ---------------------------------------------------------------------------

  static const Item* fieldAt(const BandView& v, int row, int col) {
    for (const auto& f : v.fields)
      if (f.row == row && col >= f.col && col < f.col + f.width) return &f;
    return nullptr;
  }
  Item* fieldHere() {
    BandView& v = bands_[static_cast<size_t>(band_)];
    for (auto& f : v.fields)
      if (f.row == row_ && col_ >= f.col && col_ < f.col + f.width) return &f;
    return nullptr;
  }
  int width() const { return base_.width; }
  int bodyRows() const { return std::max(1, t_.rows() - 3); }

  struct Line {
    int band;
    int row;  // -1: the band's title line
  };
  std::vector<Line> lines() const {
    std::vector<Line> out;
    for (size_t b = 0; b < bands_.size(); ++b) {
      out.push_back({static_cast<int>(b), -1});
      for (size_t r = 0; r < bands_[b].text.size(); ++r) out.push_back({static_cast<int>(b), static_cast<int>(r)});
    }
    return out;
  }
  int cursorLine() const {
    auto ls = lines();
    for (size_t i = 0; i < ls.size(); ++i)
      if (ls[i].band == band_ && ls[i].row == row_) return static_cast<int>(i);
    return 0;
  }
  // Moves the cursor by `n` editable lines.
  void moveLines(int n) {
    auto ls = lines();
    std::vector<int> editable;
    for (size_t i = 0; i < ls.size(); ++i)
      if (ls[i].row >= 0) editable.push_back(static_cast<int>(i));
    int at = 0;
    for (size_t i = 0; i < editable.size(); ++i)
      if (ls[static_cast<size_t>(editable[i])].band == band_ && ls[static_cast<size_t>(editable[i])].row == row_)
        at = static_cast<int>(i);
    at = std::clamp(at + n, 0, static_cast<int>(editable.size()) - 1);
    band_ = ls[static_cast<size_t>(editable[static_cast<size_t>(at)])].band;
    row_ = ls[static_cast<size_t>(editable[static_cast<size_t>(at)])].row;
  }

  // -- Drawing ----------------------------------------------------------------------------

  void draw() {
    sc::Surface& s = t_.screen();
    s.clear();
    std::string head = " Macheta " + name_ + "   latime " + std::to_string(width()) + "   pagina " +
                       (base_.pageLength == 0 ? std::string("fara") : std::to_string(base_.pageLength)) +
                       "   tabela " + offer_.table;
    s.putField(0, 0, head, s.cols(), sc::attr::Reverse);
    auto ls = lines();
    int cl = cursorLine();
    int h = bodyRows();
    if (cl < top_) top_ = cl;
    if (cl >= top_ + h) top_ = cl - h + 1;
    // Keep the band's title line in view above its first line.
    if (row_ == 0 && cl - 1 >= 0 && cl - 1 < top_) top_ = cl - 1;
    if (col_ < left_) left_ = col_;
    if (col_ >= left_ + s.cols()) left_ = col_ - s.cols() + 1;
    for (int r = 0; r < h && top_ + r < static_cast<int>(ls.size()); ++r) {
      const Line& ln = ls[static_cast<size_t>(top_ + r)];
      const BandView& v = bands_[static_cast<size_t>(ln.band)];
      int y = r + 1;
      if (ln.row < 0) {
        std::string t = "--- " + bandTitle(v.kind, v.level) + " (" + std::to_string(v.text.size()) + " linii) ";
        t += std::string(static_cast<size_t>(std::max(0, s.cols() - static_cast<int>(t.size()))), '-');
        s.putField(y, 0, t, s.cols(), sc::attr::Dim);
        continue;
      }
      const std::string& text = v.text[static_cast<size_t>(ln.row)];
      if (left_ < static_cast<int>(text.size())) s.put(y, 0, text.substr(static_cast<size_t>(left_)));
      int edge = width() - left_;
      if (edge >= 0 && edge < s.cols()) s.put(y, edge, "|", sc::attr::Dim);
      for (const auto& f : v.fields) {
        if (f.row != ln.row) continue;
        std::string label = f.kind == ItemKind::PageNumber ? std::string(static_cast<size_t>(f.width), '#') : f.text;
        if (static_cast<int>(label.size()) > f.width) label = label.substr(0, static_cast<size_t>(f.width));
        label += std::string(static_cast<size_t>(f.width) - label.size(), '.');
        int x = f.col - left_;
        if (x + f.width <= 0 || x >= s.cols()) continue;
        if (x < 0) {
          label = label.substr(static_cast<size_t>(-x));
          x = 0;
        }
        s.put(y, x, label, sc::attr::Reverse);
      }
    }
    const BandView& v = bands_[static_cast<size_t>(band_)];
    std::string status = bandTitle(v.kind, v.level) + "  rand " + std::to_string(row_ + 1) + "  coloana " +
                         std::to_string(col_ + 1);
    if (const Item* f = fieldAt(v, row_, col_)) status += "  |  " + describe(*f);
    s.putField(t_.rows() - 2, 0, status, s.cols(), sc::attr::Bold);
    s.putField(t_.rows() - 1, 0, kHelp, s.cols());
    s.placeCursor(cl - top_ + 1, col_ - left_);
  }

  static std::string describe(const Item& f) {
    if (f.kind == ItemKind::PageNumber) return "numar pagina [" + std::to_string(f.width) + "]";
    std::string d = f.text + " [" + std::to_string(f.width) + "]";
    if (f.amount) d += " suma";
    if (f.decimals >= 0) d += " zec." + std::to_string(f.decimals);
    if (f.stretch) d += " continua";
    if (!f.when.empty()) d += " cand " + f.when;
    return d;
  }

  // -- Editing ----------------------------------------------------------------------------

  void handle(sc::Key k) {
    BandView& v = bands_[static_cast<size_t>(band_)];
    std::string& text = v.text[static_cast<size_t>(row_)];
    const int w = width();
    if (k == key::Up) moveLines(-1);
    else if (k == key::Down) moveLines(1);
    else if (k == key::PgUp) moveLines(-bodyRows());
    else if (k == key::PgDn) moveLines(bodyRows());
    else if (k == key::Left) col_ = std::max(0, col_ - 1);
    else if (k == key::Right) col_ = std::min(w - 1, col_ + 1);
    else if (k == key::Home) col_ = 0;
    else if (k == key::End) {
      size_t e = text.find_last_not_of(' ');
      int end = e == std::string::npos ? 0 : static_cast<int>(e) + 1;
      for (const auto& f : v.fields)
        if (f.row == row_) end = std::max(end, f.col + f.width);
      col_ = std::min(w - 1, end);
    } else if (k == key::Enter) {
      moveLines(1);
      col_ = 0;
    } else if (k.isChar()) {
      if (fieldHere()) return t_.beep();
      text[static_cast<size_t>(col_)] = k.byte();
      col_ = std::min(w - 1, col_ + 1);
      changed_ = true;
    } else if (k == key::Backspace) {
      if (col_ == 0) return;
      --col_;
      if (!fieldHere()) text[static_cast<size_t>(col_)] = ' ';
      changed_ = true;
    } else if (k == key::Del) {
      if (Item* f = fieldHere()) {
        v.fields.erase(v.fields.begin() + (f - v.fields.data()));
      } else {
        text[static_cast<size_t>(col_)] = ' ';
      }
      changed_ = true;
    } else if (k == key::Ins) {
      if (v.text.size() >= 99) return t_.beep();
      v.text.insert(v.text.begin() + row_, std::string(static_cast<size_t>(w), ' '));
      for (auto& f : v.fields)
        if (f.row >= row_) ++f.row;
      changed_ = true;
    } else if (k == key::ctrl('y')) {
      if (v.text.size() <= 1) return t_.beep();
      v.text.erase(v.text.begin() + row_);
      v.fields.erase(std::remove_if(v.fields.begin(), v.fields.end(), [&](const Item& f) { return f.row == row_; }),
                     v.fields.end());
      for (auto& f : v.fields)
        if (f.row > row_) --f.row;
      row_ = std::min(row_, static_cast<int>(v.text.size()) - 1);
      changed_ = true;
    } else if (k == key::F2) {
      insertField();
    } else if (k == key::F(4)) {
      if (Item* f = fieldHere()) editField(*f);
      else t_.beep();
    } else if (k == key::F(3)) {
      editBands();
    } else if (k == key::F(5)) {
      editLayout();
    }
  }

  // Whether an item of `width` at the cursor's row and `col` fits and meets no other field.
  bool placeable(const BandView& v, int row, int col, int width, const Item* self, std::string& why) const {
    if (col + width > this->width()) {
      why = kNoRoom;
      return false;
    }
    for (const auto& f : v.fields)
      if (&f != self && f.row == row && col < f.col + f.width && f.col < col + width) {
        why = kOccupied;
        return false;
      }
    return true;
  }

  void place(Item it) {
    BandView& v = bands_[static_cast<size_t>(band_)];
    std::string why;
    if (!placeable(v, it.row, it.col, it.width, nullptr, why)) return sc::tell(t_, {why});
    std::string& text = v.text[static_cast<size_t>(it.row)];
    for (int c = it.col; c < it.col + it.width; ++c) text[static_cast<size_t>(c)] = ' ';
    v.fields.push_back(std::move(it));
    changed_ = true;
  }

  // Compiles `it` alone within the layout as it stands, to refuse a bad expression at once.
  bool itemCompiles(const Item& it) {
    Layout l = build();
    l.bands.clear();
    Band b;
    b.kind = BandKind::Detail;
    b.lines = it.row + 1;
    b.items.push_back(it);
    b.items.back().line = 0;
    l.bands.push_back(b);
    declareUsed(l, offer_);
    try {
      checkLayout(l, fieldsFor(l));
      return true;
    } catch (const Error& e) {
      sc::tell(t_, cut(e.message(), 60));
      return false;
    }
  }

  void insertField() {
    struct Entry {
      std::string expr;
      int width;
      bool amount;
      int kind;  // 0 field, 1 expression, 2 page number
      bool stretch = false;  // memos go on over lines
    };
    std::vector<Entry> entries;
    std::vector<std::string> shown;
    auto add = [&](std::string label, Entry e) {
      shown.push_back(std::move(label));
      entries.push_back(std::move(e));
    };
    auto fieldEntry = [&](const std::string& name, const Field& f) {
      bool num = f.type == FieldType::Numeric || f.type == FieldType::Float;
      std::string label = name;
      label += std::string(label.size() < 24 ? 24 - label.size() : 1, ' ') + picture(f);
      int w = f.type == FieldType::Memo ? 40 : f.type == FieldType::Date ? 10 : f.width;
      add(label, {name, w, num && f.decimals > 0, 0, f.type == FieldType::Memo});
    };
    for (const auto& f : offer_.fields) fieldEntry(f.name, f);
    for (const auto& v : offer_.values) {
      std::string label = v.name;
      label += std::string(label.size() < 24 ? 24 - label.size() : 1, ' ') + "valoare " + std::to_string(v.width);
      if (!v.label.empty()) label += "  " + v.label;
      add(label, {v.name, v.width, false, 0});
    }
    for (const auto& r : offer_.related)
      for (const auto& f : r.fields) fieldEntry(r.alias + "->" + f.name, f);
    add(kExpression, {"", 10, false, 1});
    add(kPageNumber, {"", 4, false, 2});

    int rows = std::min(static_cast<int>(shown.size()), t_.rows() - 8) + 2;
    sc::PickList list(t_, sc::centered(t_, rows, 60), " Alegeti campul ", shown);
    sc::ListResult r = list.choose();
    if (r.how != sc::Exit::Enter || r.index < 0) return;
    const Entry& e = entries[static_cast<size_t>(r.index)];
    Item it;
    it.row = row_;
    it.col = col_;
    it.width = std::min(e.width, width() - col_);
    if (e.kind == 2) {
      it.kind = ItemKind::PageNumber;
      place(it);
      return;
    }
    it.kind = ItemKind::Field;
    it.text = e.expr;
    it.amount = e.amount;
    it.stretch = e.stretch;
    if (e.kind == 1 && !askItem(it, " Expresie noua ")) return;
    if (it.width < 1) return sc::tell(t_, {kNoRoom});
    place(it);
  }

  void editField(Item& f) {
    Item edited = f;
    if (f.kind == ItemKind::PageNumber) {
      if (!askWidth(edited)) return;
    } else if (!askItem(edited, " Optiunile campului ")) {
      return;
    }
    BandView& v = bands_[static_cast<size_t>(band_)];
    std::string why;
    if (!placeable(v, edited.row, edited.col, edited.width, &f, why)) return sc::tell(t_, {why});
    f = edited;
    std::string& text = v.text[static_cast<size_t>(f.row)];
    for (int c = f.col; c < f.col + f.width; ++c) text[static_cast<size_t>(c)] = ' ';
    changed_ = true;
  }

  static int number(const std::string& s, int otherwise) {
    std::string t = trim(s);
    if (t.empty()) return otherwise;
    try {
      return std::stoi(t);
    } catch (...) {
      return otherwise;
    }
  }

  bool askWidth(Item& it) {
    sc::Window win(t_, sc::centered(t_, 3, 30), " Numar pagina ");
    sc::Field w(win, 0, 1, "Latime: ", 3);
    w.picture(sc::Picture::digits()).value(std::to_string(it.width));
    sc::FieldResult r = w.read();
    if (r.how == sc::Exit::Esc) return false;
    it.width = std::max(1, number(r.text, it.width));
    return true;
  }

  // The form of a field's expression and options; false when left with Esc.
  bool askItem(Item& it, const std::string& title) {
    sc::Window win(t_, sc::centered(t_, 9, 78), title);
    sc::Field expr(win, 0, 1, "Expresie:        ", 56);
    sc::Field wid(win, 1, 1, "Latime:          ", 3);
    sc::Field amount(win, 2, 1, "Suma (d/n):      ", 1);
    sc::Field dec(win, 3, 1, "Zecimale:        ", 1);
    sc::Field align(win, 4, 1, "Aliniere (s/d/c):", 1);
    sc::Field stretch(win, 5, 1, "Continua (d/n):  ", 1);
    sc::Field when(win, 6, 1, "Tipareste cand:  ", 56);
    expr.value(it.text);
    wid.picture(sc::Picture::digits()).value(std::to_string(it.width));
    amount.picture(sc::Picture::oneOf("dDnN")).value(it.amount ? "d" : "n");
    dec.picture(sc::Picture::digits()).value(it.decimals >= 0 ? std::to_string(it.decimals) : "");
    align.picture(sc::Picture::oneOf("sSdDcC ")).value(it.align == Align::Left    ? "s"
                                                      : it.align == Align::Right  ? "d"
                                                      : it.align == Align::Center ? "c"
                                                                                  : " ");
    stretch.picture(sc::Picture::oneOf("dDnN")).value(it.stretch ? "d" : "n");
    when.value(it.when);
    sc::Form form;
    for (sc::Field* f : {&expr, &wid, &amount, &dec, &align, &stretch, &when}) form.add(*f);
    for (;;) {
      form.draw();
      sc::FormResult r = form.read();
      if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return false;
      if (r.how != sc::Exit::Enter && r.how != sc::Exit::PgDn) continue;
      Item next = it;
      next.text = trim(expr.text());
      next.width = std::max(1, number(wid.text(), it.width));
      next.amount = amount.text() == "d" || amount.text() == "D";
      next.decimals = number(dec.text(), -1);
      char a = align.text().empty() ? ' ' : align.text()[0];
      next.align = (a == 's' || a == 'S') ? Align::Left : (a == 'd' || a == 'D') ? Align::Right
                 : (a == 'c' || a == 'C') ? Align::Center : Align::Auto;
      next.stretch = stretch.text() == "d" || stretch.text() == "D";
      next.when = trim(when.text());
      if (next.text.empty()) {
        sc::tell(t_, {"Expresia nu poate fi goala!"});
        continue;
      }
      if (!itemCompiles(next)) continue;
      it = next;
      return true;
    }
  }

  void addBand(BandKind k, int level) {
    BandView v{k, level, {std::string(static_cast<size_t>(width()), ' ')}, {}};
    auto at = std::find_if(bands_.begin(), bands_.end(),
                           [&](const BandView& b) { return before(k, level, b.kind, b.level); });
    int index = static_cast<int>(at - bands_.begin());
    bands_.insert(at, std::move(v));
    if (bands_.size() > 1 && index <= band_) ++band_;  // the cursor stays in its band
  }

  void editBands() {
    for (;;) {
      struct Choice {
        BandKind kind;
        int level;
      };
      std::vector<Choice> all;
      all.push_back({BandKind::Title, 0});
      all.push_back({BandKind::PageHeader, 0});
      for (int g = 1; g <= static_cast<int>(base_.groups.size()); ++g) all.push_back({BandKind::GroupHeader, g});
      all.push_back({BandKind::Detail, 0});
      for (int g = static_cast<int>(base_.groups.size()); g >= 1; --g) all.push_back({BandKind::GroupFooter, g});
      all.push_back({BandKind::PageFooter, 0});
      all.push_back({BandKind::Summary, 0});
      std::vector<std::string> shown;
      auto index = [&](const Choice& c) {
        for (size_t i = 0; i < bands_.size(); ++i)
          if (bands_[i].kind == c.kind && bands_[i].level == c.level) return static_cast<int>(i);
        return -1;
      };
      for (const auto& c : all) shown.push_back((index(c) >= 0 ? "[x] " : "[ ] ") + bandTitle(c.kind, c.level));
      sc::PickList list(t_, sc::centered(t_, static_cast<int>(shown.size()) + 2, 40), " Benzi: Enter adauga/sterge ",
                        shown);
      list.highlight(picked_);
      sc::ListResult r = list.choose();
      if (r.how != sc::Exit::Enter || r.index < 0) return;
      picked_ = r.index;
      const Choice& c = all[static_cast<size_t>(r.index)];
      int i = index(c);
      if (i < 0) {
        addBand(c.kind, c.level);
        changed_ = true;
        continue;
      }
      if (bands_.size() == 1) {
        sc::tell(t_, {kLastBand});
        continue;
      }
      const BandView& v = bands_[static_cast<size_t>(i)];
      bool content = !v.fields.empty() || std::any_of(v.text.begin(), v.text.end(), [](const std::string& s) {
        return s.find_first_not_of(' ') != std::string::npos;
      });
      if (content && !sc::confirmBox(t_, {bandTitle(v.kind, v.level)}, kDeleteBand).yes()) continue;
      bands_.erase(bands_.begin() + i);
      if (band_ >= static_cast<int>(bands_.size()) || band_ == i) {
        band_ = std::min(i, static_cast<int>(bands_.size()) - 1);
        row_ = 0;
      } else if (band_ > i) {
        --band_;
      }
      changed_ = true;
    }
  }

  void editLayout() {
    sc::Window win(t_, sc::centered(t_, 7, 78), " Macheta ");
    sc::Field wid(win, 0, 1, "Latime (caractere):           ", 3);
    sc::Field page(win, 1, 1, "Linii pe pagina (0 fara pag.):", 4);
    std::vector<std::unique_ptr<sc::Field>> groups;
    wid.picture(sc::Picture::digits()).value(std::to_string(width()));
    page.picture(sc::Picture::digits()).value(std::to_string(base_.pageLength));
    sc::Form form;
    form.add(wid);
    form.add(page);
    for (int g = 0; g < kMaxGroups; ++g) {
      groups.push_back(std::make_unique<sc::Field>(win, 2 + g, 1, "Grup " + std::to_string(g + 1) + ":", 60));
      groups.back()->value(g < static_cast<int>(base_.groups.size()) ? base_.groups[static_cast<size_t>(g)] : "");
      form.add(*groups.back());
    }
    for (;;) {
      form.draw();
      sc::FormResult r = form.read();
      if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return;
      if (r.how != sc::Exit::Enter && r.how != sc::Exit::PgDn) continue;
      int w = std::clamp(number(wid.text(), width()), 1, 999);
      int p = std::clamp(number(page.text(), base_.pageLength), 0, 9999);
      std::vector<std::string> gs;
      for (const auto& g : groups) {
        std::string e = trim(g->text());
        if (e.empty()) break;
        gs.push_back(e);
      }
      bool bandsLeft = false;
      for (const auto& b : bands_)
        if ((b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter) && b.level > static_cast<int>(gs.size())) {
          sc::tell(t_, {kGroupBands + std::to_string(b.level) + "!"});
          bandsLeft = true;
          break;
        }
      if (bandsLeft) continue;
      bool beyond = false;
      for (const auto& b : bands_) {
        for (const auto& f : b.fields) beyond = beyond || f.col + f.width > w;
        for (const auto& row : b.text)
          beyond = beyond || (static_cast<int>(row.size()) > w &&
                              row.find_first_not_of(' ', static_cast<size_t>(w)) != std::string::npos);
      }
      if (beyond) {
        sc::tell(t_, {kBeyondWidth});
        continue;
      }
      for (auto& b : bands_)
        for (auto& row : b.text) row.resize(static_cast<size_t>(w), ' ');
      base_.width = w;
      base_.pageLength = p;
      base_.groups = gs;
      col_ = std::min(col_, w - 1);
      changed_ = true;
      return;
    }
  }

  sc::Terminal& t_;
  std::filesystem::path dir_;
  std::string name_;
  const DesignOffer& offer_;
  Layout base_;                 // width, page, values, related and groups; no bands
  std::vector<BandView> bands_; // in band order
  int band_ = 0, row_ = 0, col_ = 0;  // the cursor: band, line in it, column
  int top_ = 0, left_ = 0;      // first screen line and column in view
  int picked_ = 0;              // last line chosen in the band list
  bool changed_ = false;        // edited since opened or saved
};

}  // namespace

bool design(sc::Terminal& t, const std::filesystem::path& dir, const std::string& name, const DesignOffer& offer) {
  Designer d(t, dir, name, offer);
  return d.run();
}

}  // namespace kempa::report
