#include "platform/report/textlist.h"

#include <algorithm>

#include "platform/base/error.h"
#include "platform/files/files.h"
#include "platform/table/table.h"
#include "platform/base/text.h"

namespace kempa::report {

using table::FieldType;
using table::Value;

std::vector<ListColumn> fieldColumns(const std::vector<std::string>& names) {
  std::vector<ListColumn> out;
  for (const auto& n : names) out.push_back(ListColumn::field(n));
  return out;
}

namespace {

struct Column {
  int field = -1;      // the field shown as stored, or -1 for an expression
  table::Expr expr;
  std::string heading;
  size_t width = 0;
  int decimals = 2;
  bool right = false;  // numbers
};

std::string fit(std::string s, size_t w, bool right) {
  if (s.size() > w) s = right ? std::string(w, '*') : s.substr(0, w);
  return right ? std::string(w - s.size(), ' ') + s : s + std::string(w - s.size(), ' ');
}

}  // namespace

long writeList(table::Table& t, const std::vector<ListColumn>& columns, const fs::path& file) {
  std::vector<Column> cols;
  for (const auto& c : columns) {
    Column col;
    col.heading = c.heading.empty() ? c.expr : c.heading;
    col.field = t.findField(c.expr);
    int width = c.width;
    if (col.field >= 0) {
      const auto& f = t.fields()[static_cast<size_t>(col.field)];
      if (width == 0) width = f.type == FieldType::Memo ? 10 : f.width;
      col.right = f.type == FieldType::Numeric || f.type == FieldType::Float || f.type == FieldType::Integer ||
                  f.type == FieldType::Double || f.type == FieldType::Currency;
      col.decimals = c.decimals >= 0 ? c.decimals : f.decimals;
    } else {
      col.expr = t.compile(c.expr);
      col.right = col.expr.kind() == Value::Kind::Numeric;
      if (width == 0) width = col.expr.kind() == Value::Kind::Character ? std::max(1, col.expr.width())
                              : col.right ? 17 : 8;
      col.decimals = c.decimals >= 0 ? c.decimals : 2;
    }
    col.width = std::max(static_cast<size_t>(width), col.heading.size());
    cols.push_back(std::move(col));
  }

  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    std::string l;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) l += ' ';
      l += fit(cells[i], cols[i].width, cols[i].right);
    }
    out += rtrim(l) + "\n";
  };
  std::vector<std::string> cells;
  for (const auto& c : cols) cells.push_back(c.heading);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = fit(cells[i], cols[i].width, false);
  {
    std::string l;
    for (size_t i = 0; i < cells.size(); ++i) l += (i > 0 ? " " : "") + cells[i];
    out += rtrim(l) + "\n";
  }

  long rows = 0;
  for (t.goTop(); !t.eof(); t.skip(1), ++rows) {
    cells.clear();
    for (const auto& c : cols) {
      if (c.field >= 0) {
        const auto& f = t.fields()[static_cast<size_t>(c.field)];
        switch (f.type) {
          case FieldType::Character: cells.push_back(t.str(c.field)); break;
          case FieldType::Memo: {
            std::string m = t.memo(c.field);
            cells.push_back(m.substr(0, m.find('\n')));
            break;
          }
          case FieldType::Logical: cells.push_back(t.logical(c.field) ? "T" : "F"); break;
          case FieldType::Date: cells.push_back(t.date(c.field)); break;
          default: {
            Decimal v = t.num(c.field);
            std::string s = v.toString(c.decimals);
            cells.push_back(s);
          }
        }
      } else {
        Value v = t.eval(c.expr);
        switch (v.kind()) {
          case Value::Kind::Numeric: cells.push_back(v.num().toString(c.decimals)); break;
          case Value::Kind::Logical: cells.push_back(v.truth() ? "T" : "F"); break;
          default: cells.push_back(v.str());
        }
      }
    }
    line(cells);
  }
  files::writeText(file, out);
  return rows;
}

void Capture::line(std::string_view text) {
  text_ += '\n';
  text_ += text;
}

void Capture::lines(const std::vector<std::string>& texts) {
  for (const auto& t : texts) line(t);
}

void Capture::save() const { files::writeText(file_, text_); }

}  // namespace kempa::report
