#include "platform/files/delimited.h"

#include <csv.h>

#include <functional>
#include <string_view>

#include "platform/base/decimal.h"
#include "platform/base/error.h"
#include "platform/files/files.h"
#include "platform/screen/encoding.h"
#include "platform/table/table.h"
#include "platform/base/text.h"

namespace kempa::files {

namespace {

// What libcsv hands back, record by record. The records a line completes wait here until
// libcsv returns, so that the caller's exceptions never cross the C code.
struct Collector {
  std::vector<DelimitedLine> done;  // completed by the line just fed
  DelimitedLine record;             // being read
  long line = 0;                    // line being fed
};

void onField(void* data, size_t len, void* out) {
  auto* c = static_cast<Collector*>(out);
  if (c->record.values.empty()) c->record.number = c->line;
  c->record.values.emplace_back(static_cast<const char*>(data), len);
}

void onRow(int, void* out) {
  auto* c = static_cast<Collector*>(out);
  auto& v = c->record.values;
  // A line of blanks alone comes back as one empty value: no record.
  bool blank = v.size() == 1 && v[0].empty();
  if (!v.empty() && !blank) c->done.push_back(std::move(c->record));
  c->record = {};
}

[[noreturn]] void refuse(const fs::path& file, long line, const std::string& why) {
  throw Error(err::kDelimitedLine,
              "Linie gresita " + quote(file.filename().string() + " linia " + std::to_string(line)) +
                  ": " + why,
              "import");
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string load(const fs::path& file) {
  std::string bytes = readBytes(file);
  if (isUtf8(bytes)) bytes = screen::fromUtf8(bytes);
  while (!bytes.empty() && bytes.back() == '\x1a') bytes.pop_back();
  return bytes;
}

void parse(const fs::path& file, const std::string& bytes, const std::function<void(const DelimitedLine&)>& each) {
  csv_parser p;
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0)
    throw Error(kempa::err::kFileRead, "Eroare la citire " + quote(file.filename().string()), "import");
  struct Free {
    csv_parser* p;
    ~Free() { csv_free(p); }
  } freed{&p};
  Collector c;
  const auto handOn = [&] {
    for (const DelimitedLine& l : c.done) each(l);
    c.done.clear();
  };
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
    ++c.line;
    if (csv_parse(&p, bytes.data() + pos, end - pos, onField, onRow, &c) != end - pos)
      refuse(file, c.record.values.empty() ? c.line : c.record.number, "ghilimele neinchise sau text dupa ghilimele");
    handOn();
    pos = end;
  }
  if (csv_fini(&p, onField, onRow, &c) != 0)
    refuse(file, c.record.values.empty() ? c.line : c.record.number, "ghilimele neinchise");
  handOn();
}

}  // namespace

void forEachDelimited(const fs::path& file, const std::function<void(const DelimitedLine&)>& each) {
  parse(file, load(file), each);
}

std::vector<DelimitedLine> readDelimited(const fs::path& file) {
  std::vector<DelimitedLine> lines;
  forEachDelimited(file, [&](const DelimitedLine& l) { lines.push_back(l); });
  return lines;
}

namespace {

// `line` as the values of `fields`, or the refusal naming it.
void convert(const std::vector<table::Field>& fields, const fs::path& file, const DelimitedLine& line,
             std::vector<table::Value>& row) {
  using table::FieldType;
  if (line.values.size() != fields.size())
    refuse(file, line.number,
           "are " + std::to_string(line.values.size()) + " valori in loc de " +
               std::to_string(fields.size()));
  row.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    const std::string& v = line.values[i];
    switch (f.type) {
      case FieldType::Character: {
        std::string s = v;
        if (static_cast<int>(s.size()) > f.width) {
          s = rtrim(s);
          if (static_cast<int>(s.size()) > f.width) refuse(file, line.number, "valoare prea lunga pentru campul " + f.name);
        }
        row.push_back(table::Value::text(s));
        break;
      }
      case FieldType::Memo:
        row.push_back(table::Value::text(v));
        break;
      case FieldType::Numeric: case FieldType::Float: case FieldType::Integer: {
        Decimal d;
        try {
          d = Decimal::parse(v);
        } catch (const Error&) {
          refuse(file, line.number, "campul " + f.name + " nu este numar");
        }
        int dec = f.type == FieldType::Integer ? 0 : f.decimals;
        if (d.round(dec) != d) refuse(file, line.number, "prea multe zecimale in campul " + f.name);
        bool fits = true;
        if (f.type == FieldType::Integer) {
          fits = d >= Decimal(-2147483648LL) && d <= Decimal(2147483647LL);
        } else {
          try {
            d.toField(f.width, f.decimals);
          } catch (const Error&) {
            fits = false;
          }
        }
        if (!fits) refuse(file, line.number, "numar prea mare pentru campul " + f.name);
        row.push_back(table::Value::number(d));
        break;
      }
      case FieldType::Logical: {
        std::string s = rtrim(v);
        size_t b = s.find_first_not_of(' ');
        s = b == std::string::npos ? "" : s.substr(b);
        if (s.size() > 1 || (s.size() == 1 && std::string_view("TtFfYyNn").find(s[0]) == std::string_view::npos))
          refuse(file, line.number, "campul " + f.name + " nu este logic");
        row.push_back(table::Value::logical(s == "T" || s == "t" || s == "Y" || s == "y"));
        break;
      }
      case FieldType::Date: {
        if (blank(v)) {
          row.push_back(table::Value::date(""));
          break;
        }
        bool ok = v.size() == 8;
        for (char ch : v) ok = ok && ch >= '0' && ch <= '9';
        if (ok) {
          int m = std::stoi(v.substr(4, 2)), dd = std::stoi(v.substr(6, 2));
          ok = m >= 1 && m <= 12 && dd >= 1 && dd <= 31;
        }
        if (!ok) refuse(file, line.number, "campul " + f.name + " nu este data (aaaallzz)");
        row.push_back(table::Value::date(v));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

long importDelimited(table::Table& t, const fs::path& file) {
  using table::FieldType;
  const auto& fields = t.fields();
  for (const auto& f : fields) {
    switch (f.type) {
      case FieldType::Character: case FieldType::Numeric: case FieldType::Float:
      case FieldType::Memo: case FieldType::Logical: case FieldType::Date: case FieldType::Integer:
        break;
      default:
        throw Error(err::kDelimitedType, "Tip de camp neincarcabil " + quote(f.name), "import");
    }
  }

  const std::string bytes = load(file);
  std::vector<table::Value> row;
  row.reserve(fields.size());
  // Every line is checked before anything is written; the rows are made again as they go in,
  // from the same bytes, so none are held.
  parse(file, bytes, [&](const DelimitedLine& line) { convert(fields, file, line, row); });

  // A failure half way takes back the rows appended so far.
  std::vector<long> added;
  try {
    parse(file, bytes, [&](const DelimitedLine& line) {
      convert(fields, file, line, row);
      t.appendBlank();
      added.push_back(t.recno());
      for (size_t i = 0; i < row.size(); ++i) {
        if (fields[i].type == FieldType::Memo) {
          if (!row[i].str().empty()) t.setMemo(static_cast<int>(i), row[i].str());
        } else {
          t.setValue(static_cast<int>(i), row[i]);
        }
      }
    });
    t.flush();
  } catch (...) {
    try {
      for (long r : added) {
        t.go(r);
        t.markDeleted();
      }
      t.flush();
    } catch (...) {
    }
    throw;
  }
  return static_cast<long>(added.size());
}

}  // namespace kempa::files
