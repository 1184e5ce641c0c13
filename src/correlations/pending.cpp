/*
 * Describes, finds and updates the tables that hold pending marks. The name functions select
 * tables by their `var` plus four digits pattern, and pendingLayout tells which fields identify a
 * unit in them. setMark changes one position of a unit's `bitlog`, appending the row when a mark
 * needs one.
 */
#include "correlations/pending.h"

#include <cctype>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/files/files.h"
#include "platform/base/text.h"

namespace kempa::correlations {

namespace tb = kempa::table;

const PendingLayout& pendingLayout(std::string_view variant) {
  static const PendingLayout usual{"unitfz", {"codunit"}, {}};
  static const PendingLayout v45{"adractz", {"adractu"}, {"bitact"}};
  static const PendingLayout v46{"doctitz", {"nrdoc", "nrdisp", "codunit", "codjud", "codfisc"}, {}};
  if (variant == "45") return v45;
  if (variant == "46") return v46;
  return usual;
}

namespace {
bool pendingName(const std::string& stem) {
  if (stem.size() != 7 || stem.compare(0, 3, "var") != 0) return false;
  for (size_t i = 3; i < 7; ++i)
    if (!std::isdigit(static_cast<unsigned char>(stem[i]))) return false;
  return true;
}
}  // namespace

std::vector<std::string> pendingTableNames(const Run& run) {
  std::vector<std::string> names;
  for (const std::string& f : files::listFiles(run.dataDir(), "VAR????.dbf")) {
    const std::string lower = lowerAscii(f);
    // For a name under four characters the unsigned length wraps and substr returns the whole
    // name; the size test below then rejects it.
    std::string stem = lower.substr(0, lower.size() - 4);
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dbf") == 0 && pendingName(stem))
      names.push_back(stem);
  }
  return names;
}

int listPendingTables(const Run& run, tb::Table& vard) {
  std::vector<std::string> names = pendingTableNames(run);
  vard.zap();
  for (const std::string& n : names) {
    vard.appendBlank();
    vard.setStr("nume", n);
    vard.setStr("ext", "dbf");
  }
  vard.flush();
  return static_cast<int>(names.size());
}

std::vector<std::string> pendingTablesOf(const std::vector<std::string>& list, std::string_view variant) {
  std::vector<std::string> out;
  for (const std::string& n : list) {
    if (variant == "45") {
      // Comparing at offset 5 reads the last two digits, so `var0146` belongs to variant 46. Names
      // must have at least five characters, or compare throws.
      if (n == "var0145") out.push_back(n);
    } else if (n.compare(5, 2, variant) == 0) {
      out.push_back(n);
    }
  }
  return out;
}

bool setMark(tb::Table& t, const std::string& unit, std::string_view fd,
             Block b, char mark, bool rowLocks, const std::function<void(tb::Table&)>& fill) {
  const std::string key = unit + padTo(fd, 2) + nrzKey(b.number);
  if (t.seek(key, tb::Match::Whole)) {
    // The lock comes before the read because one `bitlog` holds many marks: writing back a value
    // read earlier could erase another station's mark.
    if (rowLocks && !t.lockRow(tb::Retry::forever(), false))
      throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(t.name()));
    // Under its lock the row reads as it stands now.
    std::string bits = t.str("bitlog");
    bool same = bits.size() >= static_cast<size_t>(b.position) && bits[static_cast<size_t>(b.position - 1)] == mark;
    if (!same) t.setStr("bitlog", withMark(bits, b.position, mark));
    if (rowLocks) t.unlockRow(t.recno());
    return !same;
  }
  // A missing row already means no mark, so clearing one needs no write.
  if (mark != '1') return false;
  if (rowLocks) {
    if (!t.appendLocked(tb::Retry::forever()))
      throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(t.name()));
  } else {
    t.appendBlank();
  }
  fill(t);
  t.setStr("fd", fd);
  t.setStr("nrz", nrzText(b.number));
  t.setStr("bitlog", withMark("", b.position, '1'));
  if (rowLocks) t.unlockRow(t.recno());
  return true;
}

}  // namespace kempa::correlations
