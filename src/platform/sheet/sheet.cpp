#include "platform/sheet/sheet.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/files/files.h"
#include "platform/screen/encoding.h"
#include "platform/table/table.h"
#include "platform/base/text.h"

namespace kempa::sheet {

using table::FieldType;

namespace {

constexpr lxw_row_t kMaxRows = 1048576;  // rows of one sheet, the heading included

fs::path tempBeside(const fs::path& target, const std::string& ext) {
  std::random_device rd;
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return dir / ("kempa-tmp-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000) + ext);
}

bool numeric(FieldType t) {
  return t == FieldType::Numeric || t == FieldType::Float || t == FieldType::Integer ||
         t == FieldType::Double || t == FieldType::Currency;
}

// The cell value of an amount: the nearest double, as strtod of its text gives it. A mantissa
// and a power of ten both exact in a double divide correctly rounded, without the text.
double cellNumber(const Decimal& v) {
  constexpr __int128 kExact = static_cast<__int128>(1) << 53;
  __int128 m = v.mantissa();
  if (m > -kExact && m < kExact && v.scale() <= 22) {
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return static_cast<double>(static_cast<long long>(m)) / kTens[v.scale()];
  }
  return std::strtod(v.toString().c_str(), nullptr);
}

// UTF-8 of a text of the code page; ASCII as it is.
std::string cellText(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return screen::toUtf8(s);
  return s;
}

}  // namespace

fs::path worksheetPath(const fs::path& file) {
  std::string name = file.filename().string();
  if (!name.empty() && name.back() == '.') name.pop_back();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) name += ".xlsx";
  else if (equalNoCase(name.substr(dot), ".xls")) name += "x";
  return files::locate(file.parent_path() / name);
}

fs::path writeWorksheet(table::Table& t, const fs::path& file) {
  fs::path target = worksheetPath(file);
  fs::path temp = tempBeside(target, ".xlsx");
  const std::string shown = target.filename().string();
  auto failWith = [&](int number, const std::string& text) -> Error {
    std::error_code ec;
    fs::remove(temp, ec);
    return Error(number, text + " " + quote(shown), "worksheet");
  };

  lxw_workbook_options opts{};
  opts.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  lxw_workbook* wb = workbook_new_opt(temp.c_str(), &opts);
  if (!wb) throw failWith(err::kWorksheetWrite, "Eroare la scrierea foii de calcul");
  std::string sheetName = t.name().substr(0, 31);
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.empty() ? nullptr : sheetName.c_str());
  const auto& fields = t.fields();
  std::vector<lxw_format*> formats(fields.size(), nullptr);
  std::map<int, lxw_format*> byDecimals;
  lxw_format* dateFormat = workbook_add_format(wb);
  format_set_num_format(dateFormat, "dd.mm.yyyy");
  for (size_t c = 0; c < fields.size(); ++c) {
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), fields[c].name.c_str(), nullptr);
    if (numeric(fields[c].type)) {
      int dec = fields[c].type == FieldType::Integer ? 0 : fields[c].type == FieldType::Currency ? 4 : fields[c].decimals;
      // One format per number of decimals: the library looks a format up afresh on every cell
      // when another format of the same look came first.
      lxw_format*& f = byDecimals[dec];
      if (!f) {
        f = workbook_add_format(wb);
        std::string fmt = dec > 0 ? "0." + std::string(static_cast<size_t>(dec), '0') : "0";
        format_set_num_format(f, fmt.c_str());
      }
      formats[c] = f;
    }
  }
  lxw_row_t row = 1;
  try {
    for (t.goTop(); !t.eof(); t.skip(1), ++row) {
      if (row >= kMaxRows) {
        workbook_close(wb);
        throw failWith(err::kWorksheetRows, "Prea multe randuri pentru o foaie de calcul");
      }
      for (size_t c = 0; c < fields.size(); ++c) {
        auto col = static_cast<lxw_col_t>(c);
        int i = static_cast<int>(c);
        switch (fields[c].type) {
          case FieldType::Character: case FieldType::Memo: {
            std::string s = fields[c].type == FieldType::Memo ? t.memo(i) : rtrim(t.str(i));
            if (!s.empty()) worksheet_write_string(ws, row, col, cellText(s).c_str(), nullptr);
            break;
          }
          case FieldType::Logical:
            worksheet_write_boolean(ws, row, col, t.logical(i) ? 1 : 0, nullptr);
            break;
          case FieldType::Date: case FieldType::DateTime: {
            std::string d = t.date(i);
            if (d.size() == 8 && d.find(' ') == std::string::npos) {
              lxw_datetime dt{std::atoi(d.substr(0, 4).c_str()), std::atoi(d.substr(4, 2).c_str()),
                              std::atoi(d.substr(6, 2).c_str()), 0, 0, 0};
              worksheet_write_datetime(ws, row, col, &dt, dateFormat);
            }
            break;
          }
          default: {
            worksheet_write_number(ws, row, col, cellNumber(t.num(i)), formats[c]);
          }
        }
      }
    }
  } catch (const Error&) {
    workbook_close(wb);
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
  if (workbook_close(wb) != LXW_NO_ERROR) throw failWith(err::kWorksheetWrite, "Eroare la scrierea foii de calcul");
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) throw failWith(err::kWorksheetWrite, "Eroare la scrierea foii de calcul");
  return target;
}

fs::path writeDbf(table::Table& t, const fs::path& file) {
  fs::path name = file;
  std::string fn = name.filename().string();
  if (fn.find('.') == std::string::npos) name = name.parent_path() / (fn + ".dbf");
  fs::path target = files::locate(name);
  fs::path temp = tempBeside(target, ".dbf");
  std::vector<table::Field> fields;
  for (const auto& f : t.fields())
    if (f.type != FieldType::Memo) fields.push_back(f);
  try {
    {
      table::Table out = table::Table::create(temp, fields);
      for (t.goTop(); !t.eof(); t.skip(1)) {
        out.appendBlank();
        out.setFrom(t);
      }
      out.close();
    }
    files::renameFile(temp, target);
    // An index or memo file left from an older table of the name would not match it.
    for (const char* ext : {".cdx", ".fpt"}) {
      fs::path sib = target;
      sib.replace_extension(ext);
      files::deleteFile(sib);
    }
  } catch (const Error& e) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw Error(err::kDbfWrite, "Eroare la scrierea tabelei " + quote(target.filename().string()) + ": " + e.message(),
                "dbf");
  }
  return target;
}

}  // namespace kempa::sheet
