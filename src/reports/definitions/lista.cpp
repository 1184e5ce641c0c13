#include "reports/definitions/lista.h"

#include "platform/base/text.h"
#include "platform/report/textlist.h"
#include "platform/table/table.h"

namespace kempa::definitions {

namespace {

constexpr const char* kHead = "|     Cod      |           Denumire           |";
constexpr const char* kTitle = "LISTA DE LUCRU";
constexpr int kColumns = 15;
constexpr int kAmountWidth = 22;

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

std::string fit(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string right(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

std::string listingAmount(const Decimal& amount) { return amount.toPrint(2); }

std::vector<std::string> listingLines(table::Table& colbr, table::Table& temp) {
  // The marked columns: every non-blank COL field of the one record, in order.
  std::vector<std::string> names;
  colbr.goTop();
  if (!colbr.eof())
    for (int i = 1; i <= kColumns; ++i)
      if (!rtrim(colbr.str("col" + two(i))).empty()) names.push_back(colbr.str("den" + two(i)));

  std::string head = kHead;
  for (const std::string& n : names) head += "   " + fit(n, 15) + "    |";
  std::string dashes(head.size(), '-');
  std::string pad((head.size() - std::string(kTitle).size()) / 2, ' ');
  std::string title = pad + kTitle + pad;
  std::vector<std::string> heading = {"", "", title, "", dashes, head, dashes};

  std::vector<std::string> out = heading;
  std::vector<int> fields;
  for (size_t i = 0; i < names.size(); ++i) fields.push_back(temp.field("val" + two(static_cast<int>(i) + 1)));
  int cod = temp.field("cod"), den = temp.field("denumire");
  long rows = 0;
  for (temp.goTop(); !temp.eof(); temp.skip()) {
    if (rows > 0 && rows % kListingPageRows == 0) {
      out.push_back("\f");
      out.insert(out.end(), heading.begin(), heading.end());
    }
    std::string line = "|" + fit(temp.str(cod), 14) + "|" + fit(temp.str(den), 30) + "|";
    for (int f : fields) line += right(listingAmount(temp.num(f)), kAmountWidth) + "|";
    out.push_back(line);
    ++rows;
  }
  if (rows > 0) out.push_back("\r");
  return out;
}

void lista(table::Table& colbr, table::Table& temp, const std::filesystem::path& file) {
  report::Capture cap(file);
  cap.lines(listingLines(colbr, temp));
  cap.save();
}

}  // namespace kempa::definitions
