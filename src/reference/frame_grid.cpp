// The grids of the maintainers: read-only views and the editable grids, over the rows of an open
// table in its current order. Changed cells are judged and stored as the cursor leaves them.
#include <algorithm>

#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/screen/field.h"
#include "platform/screen/window.h"
#include "reference/frame.h"
#include "reference/frame_impl.h"

namespace kempa::reference {

namespace sk = kempa::screen;
namespace tb = kempa::table;

namespace {

struct Col {
  const GridColumn* spec;
  int field;       // index in the table
  int width;       // cells of the value
  int shown;       // cells of the column (value or heading, the wider)
  bool numeric;
  int decimals;
};

bool isNumeric(tb::FieldType t) {
  return t == tb::FieldType::Numeric || t == tb::FieldType::Float;
}

}  // namespace

void Frame::view(const std::string& alias, const std::vector<std::string>& fields, int fixed,
                 const std::string& title) {
  GridSpec spec;
  spec.title = title;
  spec.fixed = fixed;
  for (const auto& f : fields) spec.columns.push_back(GridColumn{f, {}, true, {}});
  grid(alias, spec);
  Step s(run_);
  s.run(use(alias).file, "go top", [&] {
    t(alias).clearFilter();
    t(alias).goTop();
  });
}

GridResult Frame::grid(const std::string& alias, const GridSpec& spec) {
  GridResult result;
  tb::Table& table = t(alias);
  const std::string file = use(alias).file;
  Step s(run_);

  std::vector<Col> cols;
  std::vector<long> recs;
  bool ok = s.run(file, "browse", [&] {
    for (const auto& c : spec.columns) {
      int fi = table.field(c.field);
      const tb::Field& fd = table.fields()[static_cast<size_t>(fi)];
      std::string head = c.heading.empty() ? c.field : c.heading;
      Col col{&c, fi, fd.width, std::max(fd.width, static_cast<int>(head.size())), isNumeric(fd.type),
              fd.decimals};
      cols.push_back(col);
    }
    table.goTop();
    while (!table.eof()) {
      recs.push_back(table.recno());
      table.skip(1);
    }
  });
  if (!ok || cols.empty()) return result;

  sk::Window w(term(), sk::Rect{kLargeTop, kLargeLeft, kLargeRows, kLargeCols}, spec.title);
  const int body = w.rows() - 2;
  const int markCols = spec.markWithF2 ? 2 : 0;
  const int fixed = std::clamp(spec.fixed, 0, static_cast<int>(cols.size()));
  int row = 0, col = 0, first = 0, left = fixed;

  auto cellText = [&](long rec, const Col& c) {
    std::string v;
    s.run(file, "browse", [&] {
      table.go(rec);
      v = table.str(c.field);
    });
    return v;
  };
  auto isDeleted = [&](long rec) {
    bool d = false;
    s.run(file, "browse", [&] {
      table.go(rec);
      d = table.deleted();
    });
    return d;
  };
  // Screen column of each table column shown, -1 when scrolled out.
  auto layout = [&] {
    std::vector<int> x(cols.size(), -1);
    int at = markCols;
    for (int i = 0; i < fixed; ++i) {
      x[static_cast<size_t>(i)] = at;
      at += cols[static_cast<size_t>(i)].shown + 1;
    }
    for (int i = left; i < static_cast<int>(cols.size()); ++i) {
      if (at + std::min(cols[static_cast<size_t>(i)].shown, 8) > w.cols()) break;
      x[static_cast<size_t>(i)] = at;
      at += cols[static_cast<size_t>(i)].shown + 1;
    }
    return x;
  };
  auto draw = [&](const std::vector<int>& x) {
    w.clear();
    for (size_t i = 0; i < cols.size(); ++i) {
      if (x[i] < 0) continue;
      const GridColumn& g = *cols[i].spec;
      w.putField(0, x[i], g.heading.empty() ? g.field : g.heading, cols[i].shown, sk::attr::Bold);
      w.fill(1, x[i], 1, cols[i].shown, '-');
    }
    for (int r = 0; r < body && first + r < static_cast<int>(recs.size()); ++r) {
      long rec = recs[static_cast<size_t>(first + r)];
      if (markCols && isDeleted(rec)) w.put(2 + r, 0, "*");
      for (size_t i = 0; i < cols.size(); ++i) {
        if (x[i] < 0) continue;
        bool cur = first + r == row && static_cast<int>(i) == col;
        w.putField(2 + r, x[i], cellText(rec, cols[i]), cols[i].shown,
                   cur ? sk::attr::Reverse : sk::attr::Plain);
      }
    }
  };
  auto store = [&](long rec, const Col& c, const std::string& text) {
    bool locked = false;
    if (spec.rowLocks) {
      bool got = false;
      s.run(file, "rlock()", [&] {
        got = table.lockRow(rec, def_.lockTries);
        if (!got) throw Error(tb::err::kRowLocked, "Inregistrare blocata de alta statie " + quote(std::to_string(rec)));
      });
      if (!got) return false;
      locked = true;
    }
    bool done = s.run(file, "replace " + c.spec->field, [&] {
      table.go(rec);
      if (c.numeric) table.setNum(c.field, Decimal::parse(text));
      else table.setStr(c.field, text);
      table.flush();
    });
    if (locked) s.run(file, "unlock", [&] { table.unlockRow(rec); });
    if (done) ++result.changedRows;
    return done;
  };
  auto toggleMark = [&](long rec) {
    s.run(file, "delete", [&] {
      table.go(rec);
      if (table.deleted()) table.recall();
      else table.markDeleted();
      table.flush();
    });
  };
  auto moveCol = [&](int d) { col = std::clamp(col + d, 0, static_cast<int>(cols.size()) - 1); };
  auto moveRow = [&](int d) {
    row = std::clamp(row + d, 0, std::max(static_cast<int>(recs.size()) - 1, 0));
  };

  bool leave = false;
  while (!leave) {
    if (row < first) first = row;
    if (row >= first + body) first = row - body + 1;
    std::vector<int> x = layout();
    if (col >= fixed) {
      while (col < left) --left;
      while (x[static_cast<size_t>(col)] < 0 && left < col) {
        ++left;
        x = layout();
      }
      x = layout();
    }
    draw(x);
    const Col& c = cols[static_cast<size_t>(col)];
    const bool editable = !c.spec->readOnly && !recs.empty();

    sk::Key k;
    sk::Exit how = sk::Exit::Key;
    if (editable) {
      long rec = recs[static_cast<size_t>(row)];
      const std::string before = cellText(rec, c);
      std::string offered = before;
      for (;;) {
        sk::Field f(w, 2 + row - first, x[static_cast<size_t>(col)], "", c.width);
        f.picture(c.numeric ? sk::Picture::number(c.decimals) : sk::Picture::any())
            .value(offered)
            .leaveWhenFull(false)
            .exitOn(sk::key::ctrl('w'));
        if (spec.markWithF2) f.exitOn(sk::key::F2);
        sk::FieldResult r = f.read();
        how = r.how;
        k = r.key;
        if (r.how == sk::Exit::EscChanged || (r.how == sk::Exit::Esc && offered != before)) {
          // The edit is abandoned: the cell keeps its stored value.
          offered = before;
          how = sk::Exit::Key;
          k = sk::Key();
          break;
        }
        if (r.how == sk::Exit::Esc) break;
        if (r.text == before) break;
        sk::Verdict v = c.spec->check ? c.spec->check(before, r.text) : sk::Verdict::ok();
        if (!v.accepted) {
          if (!v.message.empty()) message(v.message);
          offered = r.text;
          continue;
        }
        store(rec, c, r.text);
        break;
      }
      if (how == sk::Exit::Key && k == sk::Key()) continue;
    } else {
      term().hideCursor();
      k = term().getKey();
      if (k == sk::key::Esc) how = sk::Exit::Esc;
      else if (k == sk::key::Up) how = sk::Exit::Up;
      else if (k == sk::key::Down) how = sk::Exit::Down;
      else if (k == sk::key::PgUp) how = sk::Exit::PgUp;
      else if (k == sk::key::PgDn) how = sk::Exit::PgDn;
      else if (k == sk::key::Tab || k == sk::key::Enter || k == sk::key::Right) how = sk::Exit::Tab;
      else if (k == sk::key::BackTab || k == sk::key::Left) how = sk::Exit::BackTab;
    }

    switch (how) {
      case sk::Exit::Esc: leave = true; break;
      case sk::Exit::Up: moveRow(-1); break;
      case sk::Exit::Down: moveRow(1); break;
      case sk::Exit::PgUp: moveRow(-body); break;
      case sk::Exit::PgDn: moveRow(body); break;
      case sk::Exit::Enter:
      case sk::Exit::Tab:
        if (col + 1 < static_cast<int>(cols.size())) {
          moveCol(1);
        } else if (row + 1 < static_cast<int>(recs.size())) {
          col = 0;
          moveRow(1);
        }
        break;
      case sk::Exit::BackTab: moveCol(-1); break;
      case sk::Exit::EscChanged: break;
      case sk::Exit::Key:
        if (k == sk::key::ctrl('w')) leave = true;
        else if (k == sk::key::F2 && spec.markWithF2 && !recs.empty()) toggleMark(recs[static_cast<size_t>(row)]);
        else if (k == sk::key::Home) col = 0;
        else if (k == sk::key::End) col = static_cast<int>(cols.size()) - 1;
        break;
    }
  }

  for (long rec : recs)
    if (isDeleted(rec)) ++result.marked;
  s.run(file, "go top", [&] { table.goTop(); });
  return result;
}

}  // namespace kempa::reference
