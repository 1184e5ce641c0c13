// The table work of the column move and the archive, apart from their screens: the whole
// rewrites of the base and the archive, and the restore of a month into a batch.
#include "maintenance/archive.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "maintenance/dialogs.h"
#include "platform/base/decimal.h"
#include "platform/base/text.h"

namespace kempa::maintenance {

namespace tb = kempa::table;

namespace {

constexpr int kFirstColumn = 1, kLastColumn = 15;
constexpr const char* kColumnRange = "Coloana trebuie sa fie intre 01 si 15";
// The order here is the order of the joined key that restoreMonth seeks under `titind`, and
// archiveMonth takes `tipunt` and `codform` by their places 0 and 3. Reordering the list means
// changing the widths and those two indexes with it.
constexpr const char* kKeyFields[] = {"tipunt", "codsect", "codord", "codform", "tipind", "codind"};
constexpr size_t kKeyWidths[] = {1, 1, 10, 2, 2, 14};
// The first three key fields, 1 + 1 + 10 characters.
constexpr size_t kUnitWidth = 12;

// Pads to two digits: 7 gives "val07", 12 gives "val12".
std::string columnField(int n) { return std::string(n < 10 ? "val0" : "val") + std::to_string(n); }

// Forms 73 to 80: the arrears of part II.
bool arrearsForm(std::string_view form) { return form >= "73" && form <= "80" && form.size() == 2; }

}  // namespace

std::string columnRefusal(std::string_view code) {
  const std::string c = trim(code);
  // Exactly two digits are required, so "7" is refused while "07" passes; this also keeps stoi
  // from throwing. "00" and "16" get past here and fail the range test below.
  if (c.size() != 2 || c.find_first_not_of("0123456789") != std::string::npos) return kColumnRange;
  const int n = std::stoi(c);
  return n < kFirstColumn || n > kLastColumn ? kColumnRange : "";
}

tb::Replacement beginRewrite(const std::filesystem::path& file) {
  tb::Table old = tb::Table::open(file, {tb::Access::Exclusive});
  const std::vector<tb::Field> fields = old.fields();
  const std::filesystem::path found = old.path();
  // Fields and path are copied out first because this exclusive handle must be given up before the
  // replacement takes the table over. The tag list passed to begin is empty, since commitRewrite
  // builds the tags once the rows are in.
  old.close();
  return tb::Replacement::begin(found, fields, {}, tb::Replacement::Old::Keep);
}

void commitRewrite(tb::Replacement& set, const std::function<void(int)>& afterStep) {
  // The tag definitions come from the old table, so they are read before commit puts the new set
  // in its place.
  for (const tb::TagSpec& t : set.old()->tags()) set.table().indexOn(t);
  set.commit(afterStep);
}

long moveColumn(tb::Replacement& base, int from, int to, const std::function<void(int)>& afterStep,
                const std::function<void()>& beforeCommit) {
  tb::Table& moved = base.table();
  tb::Table& old = *base.old();
  old.setOrder("");
  // One field number serves both tables because the new set was begun with the old one's field
  // list. With `from` 3 and `to` 5, the new `val05` gets the old `val03`, the new `val03` gets 0,
  // and the old `val05` amount is not carried over. Amounts are read from the old row, so the
  // order of the fields does not matter.
  const int src = old.field(columnField(from)), dst = old.field(columnField(to)), n = old.fieldCount();
  long rows = 0;
  for (old.goTop(); !old.eof(); old.skip(), ++rows) {
    moved.appendBlank();
    for (int f = 0; f < n; ++f)
      if (f == dst) moved.setNum(f, old.num(src));
      else if (f == src) moved.setNum(f, Decimal());
      else moved.setValue(f, old.value(f));
    if (old.deleted()) moved.markDeleted();
  }
  // All rows are written by now but the tags are not yet built; an exception thrown here leaves
  // the commit undone.
  if (beforeCommit) beforeCommit();
  commitRewrite(base, afterStep);
  return rows;
}

bool validMonth(std::string_view month) {
  // The length test comes first so that both substr calls below have their two characters.
  // "132024" fails on the month; the four year digits are not limited.
  if (month.size() != 6 || month.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return month.substr(0, 2) >= "01" && month.substr(0, 2) <= "12";
}

bool archived(tb::Table& arhivadds, const std::string& month) {
  arhivadds.setOrder("dataz");
  return arhivadds.seek(month);
}

long archiveMonth(tb::Replacement& arhivadds, tb::Table& base, const std::string& month) {
  tb::Table& out = arhivadds.table();
  tb::Table& old = *arhivadds.old();
  old.setOrder("");
  tb::appendFrom(out, old);
  int keyIn[6], keyOut[6];
  for (int i = 0; i < 6; ++i) {
    keyIn[i] = base.field(kKeyFields[i]);
    keyOut[i] = out.field(kKeyFields[i]);
  }
  const int tipunt = keyIn[0], form = keyIn[3], val02 = base.field("val02");
  const int dataz = out.field("dataz"), val01 = out.field("val01");
  // The rows taken, found in record order and put in the order of `titind` by their keys: a
  // walk of the tag over the whole base costs many times a scan. Each holds its key fields, one
  // after the other, and its `val02`.
  std::vector<std::pair<std::string, Decimal>> taken;
  base.setOrder("");
  for (base.goTop(); !base.eof(); base.skip()) {
    if (!arrearsForm(base.str(form)) || base.str(tipunt) != "3") continue;
    std::string key;
    // The key is cut apart again by kKeyWidths, so each field must come back at its full width:
    // the pieces start at 0, 1, 2, 12, 14 and 16.
    for (int f : keyIn) key += base.str(f);
    taken.emplace_back(std::move(key), base.num(val02));
  }
  // Only the keys are compared, and rows with equal keys stay in record order.
  std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, amount] : taken) {
    out.appendBlank();
    out.setStr(dataz, month);
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
      out.setStr(keyOut[i], std::string_view(key).substr(at, kKeyWidths[i]));
      at += kKeyWidths[i];
    }
    out.setNum(val01, amount);
  }
  base.setOrder("titind");
  return static_cast<long>(taken.size());
}

long dropMonth(tb::Replacement& arhivadds, const std::string& month) {
  tb::Table& old = *arhivadds.old();
  old.setOrder("");
  const int dataz = old.field("dataz");
  const long before = old.recordCount();
  // A row is kept only when it is live and of another month, so rows marked deleted go out
  // together with the month.
  const long kept = tb::appendFrom(arhivadds.table(), old, {},
                                   [&](const tb::Table& r) { return !r.deleted() && r.str(dataz) != month; });
  return before - kept;
}

long restoreMonth(tb::Table& arhivadds, tb::Table& batch, const std::string& month) {
  const int bForm = batch.field("codform"), bVal = batch.field("val01");
  // Clearing comes before any restoring and covers every unit in the batch, so a row of these
  // forms with no archived counterpart ends at 0 instead of keeping its former amount.
  tb::replaceWhere(batch, [&](const tb::Table& r) { return arrearsForm(r.str(bForm)); },
                   [&](tb::Table& r) { r.setNum(bVal, Decimal()); });
  int keyIn[6], keyOut[6];
  for (int i = 0; i < 6; ++i) {
    keyIn[i] = arhivadds.field(kKeyFields[i]);
    keyOut[i] = batch.field(kKeyFields[i]);
  }
  const int dataz = arhivadds.field("dataz"), aVal = arhivadds.field("val01");
  std::vector<int> numbers;  // an appended row's numbers are 0, not blank
  for (int f = 0; f < batch.fieldCount(); ++f)
    if (batch.fields()[static_cast<size_t>(f)].type == tb::FieldType::Numeric) numbers.push_back(f);
  batch.setOrder("titind");
  // This order brings the rows of one unit together, which lets the loop look each unit up in the
  // batch once per run of rows.
  arhivadds.setOrder("titind");
  long written = 0;
  std::string lastUnit;
  bool held = false;  // the batch holds a row of lastUnit
  for (arhivadds.goTop(); !arhivadds.eof(); arhivadds.skip()) {
    if (arhivadds.str(dataz) != month) continue;
    std::string key;
    for (int f : keyIn) key += arhivadds.str(f);
    const std::string unit = key.substr(0, kUnitWidth);
    if (unit != lastUnit) {
      lastUnit = unit;
      held = batch.seek(unit);
    }
    // Units the batch does not hold are passed over, so a restore never brings a new unit into it.
    if (!held) continue;
    // The whole key must match here, unlike the unit lookup above. Found or appended, the row is
    // then the current one, and the amount below is written to it.
    if (!batch.seek(key, tb::Match::Whole)) {
      batch.appendBlank();
      for (int f : numbers) batch.setNum(f, Decimal());
      for (int i = 0; i < 6; ++i) batch.setStr(keyOut[i], arhivadds.str(keyIn[i]));
    }
    batch.setNum(bVal, arhivadds.num(aVal));
    ++written;
  }
  batch.flush();
  return written;
}

}  // namespace kempa::maintenance
