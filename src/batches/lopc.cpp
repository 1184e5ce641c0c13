/*
 * Goes through a batch once, keeps a set of the units met, and copies the register's data for each
 * new one into a freshly created table.
 */
#include "batches/lopc.h"

#include <set>

#include "platform/base/text.h"

namespace kempa::batches {

namespace tb = kempa::table;

tb::Table buildLopc(Run& run, tb::Table& batch, tb::Table& nomopc) {
  const std::vector<tb::Field> fields = {{"codsect", tb::FieldType::Character, 1, 0},
                                         {"codclas", tb::FieldType::Character, 4, 0},
                                         {"codord", tb::FieldType::Character, 10, 0},
                                         {"texts", tb::FieldType::Character, 30, 0}};
  tb::Table lopc = tb::Table::create(run.local("lopc.dbf"), fields);
  nomopc.setOrder("cheie1");
  std::set<std::string> seen;
  for (batch.goTop(); !batch.eof(); batch.skip()) {
    // Padded to full width, 1 + 10 characters, because the unit is compared with the whole
    // register key below.
    const std::string sect = padTo(batch.str("codsect"), 1), ord = padTo(batch.str("codord"), 10);
    const std::string unit = sect + ord;
    if (!seen.insert(unit).second) continue;
    for (bool f = nomopc.seek(unit, tb::Match::Whole); f && !nomopc.eof() && nomopc.key() == unit; nomopc.skip()) {
      // A unit can have several register rows: those with another number are passed over, and a
      // unit without a "1" gets no line.
      if (trim(nomopc.str("nrrd")) != "1") continue;
      lopc.appendBlank();
      lopc.setStr("codsect", sect);
      lopc.setStr("codclas", nomopc.str("codclas"));
      lopc.setStr("codord", ord);
      lopc.setStr("texts", nomopc.str("texts"));
      break;  // the holder once, by its first row
    }
  }
  lopc.flush();
  return lopc;
}

}  // namespace kempa::batches
