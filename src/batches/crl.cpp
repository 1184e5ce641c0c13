/*
 * Builds the lists from which the operator marks what to generate, then turns the marks back into
 * field values. Each builder scans one nomenclature table and has add() write a table row and a
 * screen line together, so record n belongs to lines[n-1]. The result of detailType() decides what
 * the chapter and detail lists offer. writeMarks() relies on that pairing and must run before
 * markedRows(), which reads the marks from the table. The builders change the order and position
 * of the nomenclature table they are given.
 */
#include "batches/crl.h"

#include <algorithm>

#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/table/bulk.h"

namespace kempa::batches {

namespace tb = kempa::table;

namespace {

using tb::Field;

tb::Table makeTable(const std::filesystem::path& workdir, const std::string& name,
                    const std::vector<Field>& fields) {
  return tb::Table::create(workdir / (name + ".dbf"), fields);
}

// The mark field is not among `values`, so a new row starts unmarked. Row and line must be added
// together, as a mark finds its row by position alone.
void add(PickTable& p, const std::vector<std::pair<std::string, std::string>>& values,
         std::string line) {
  p.rows.appendBlank();
  for (const auto& [f, v] : values) p.rows.setStr(f, v);
  p.lines.push_back(std::move(line));
}

// Rows of `nomind` (any order) of one indicator line "1" each, in `cheie1` order, that `keep`
// accepts; the table's order is left on `cheie1`.
template <class F>
void eachIndicator(tb::Table& nomind, const std::string& type, F keep) {
  // `keep` runs in the middle of the scan, so it must not move `nomind` or change its order. The
  // rows of one type stand together in `cheie1`, and the first key of another type ends the loop.
  nomind.setOrder("cheie1");
  if (!nomind.seek(type)) return;
  for (; !nomind.eof() && nomind.keyStartsWith(type); nomind.skip())
    if (nomind.str("nrrd") == "1") keep();
}

}  // namespace

DetailType detailType(tb::Table& nomdet, const std::string& variant, const std::string& form) {
  nomdet.setOrder("varfor");
  DetailType d;
  // Both codes are widened to two characters and the key must match whole, so a short code cannot
  // land on a longer one that begins alike.
  if (nomdet.seek(padTo(variant, 2) + padTo(form, 2), tb::Match::Whole)) {
    d.found = true;
    d.economic = nomdet.str("tipinde");
  }
  return d;
}

PickTable crlord(const std::filesystem::path& workdir, tb::Table& nomopc) {
  PickTable p{makeTable(workdir, "lord",
                        {Field::character("bifa1", 1), Field::character("tipunt", 1), Field::character("codsect", 1),
                         Field::character("codclas", 4), Field::character("codord", 10),
                         Field::character("texts", 30)}),
              "bifa1", {}};
  nomopc.setOrder("codclas");
  for (nomopc.goTop(); !nomopc.eof(); nomopc.skip()) {
    if (nomopc.str("nrrd") != "1" || trim(nomopc.str("codord")).empty()) continue;
    std::string sect = nomopc.str("codsect"), clas = nomopc.str("codclas");
    std::string ord = nomopc.str("codord"), texts = nomopc.str("texts");
    add(p, {{"tipunt", nomopc.str("tipunt")}, {"codsect", sect}, {"codclas", clas}, {"codord", ord}, {"texts", texts}},
        sect + " " + clas + ord + " " + rtrim(texts));
  }
  return p;
}

PickTable crlcap(const std::filesystem::path& workdir, tb::Table& nomind, const std::string& form,
                 const DetailType& det, const CapFilter& filter) {
  PickTable p{makeTable(workdir, "lcap",
                        {Field::character("bifa2", 1), Field::character("codind", 14),
                         Field::character("tipind", 2), Field::character("texts", 30)}),
              "bifa2", {}};
  // The caller still gets an open, empty table, so writeMarks() and markedRows() need no special
  // case for it.
  if (!det.found) return p;
  auto line = [&](const std::string& code, const std::string& type, const std::string& texts) {
    add(p, {{"codind", rtrim(code)}, {"tipind", type}, {"texts", rtrim(texts)}},
        rtrim(code) + " " + rtrim(texts) + "  ");
  };
  std::string e = padTo(det.economic, 2);
  if (e == "26" || (e == "25" && filter.formRows25)) {
    std::string f = padTo(form, 2);
    // For "26" the form is not tested, and the first two characters of the code are compared as
    // text: "5101" passes, "5001" does not, because "50" is not above "50".
    tb::Condition which = e == "26" ? tb::Condition([](const tb::Table& t) {
      return t.str("tipind") == "01" && t.str("nrrd") == "1" && t.str("codind").substr(0, 2) > "50";
    })
                                    : tb::Condition([f](const tb::Table& t) {
                                        return t.str("tipind") == "25" && t.str("nrrd") == "1" &&
                                               t.str("codform") == f;
                                      });
    // `nomind` is left without an order after this branch, so whoever seeks in it next must set
    // one, as eachIndicator() does.
    nomind.setOrder("");
    std::vector<std::string> fields = {"codind", "tipind", "texts"};
    tb::distinctTo(nomind, workdir / "nomc.dbf", fields, which);
    tb::Table nomc = tb::Table::open(workdir / "nomc.dbf", {tb::Access::Exclusive});
    for (nomc.goTop(); !nomc.eof(); nomc.skip())
      line(nomc.str("codind"), e == "26" ? "26" : nomc.str("tipind"), nomc.str("texts"));
    nomc.close();
    return p;
  }
  // Sorting a copy makes the lines follow the types upward whatever order the caller gave; a type
  // named twice lists its rows twice.
  std::vector<std::string> types = filter.types;
  std::sort(types.begin(), types.end());
  for (const std::string& type : types)
    eachIndicator(nomind, type, [&] {
      if (nomind.str("codform") == padTo(form, 2))
        line(nomind.str("codind"), nomind.str("tipind"), nomind.str("texts"));
    });
  return p;
}

PickTable crltipi(const std::filesystem::path& workdir, tb::Table& nomtipi, const std::string& form,
                  TypeFilter filter) {
  PickTable p{makeTable(workdir, "ltipi",
                        {Field::character("bifa3", 1), Field::character("tipind", 2),
                         Field::character("dentip", 30), Field::character("codform", 2)}),
              "bifa3", {}};
  nomtipi.setOrder("tipind");
  for (nomtipi.goTop(); !nomtipi.eof(); nomtipi.skip()) {
    std::string t = nomtipi.str("tipind");
    // Types are compared as text. Under `generation`, "12" is offered, "05" is economic, "20" is
    // past the limit and "25" is let in by name; `allButEconomic` offers "20" as well.
    bool economic = t >= "04" && t <= "07";
    const bool offered = filter == TypeFilter::allButEconomic ? !economic
                                                              : (t < "15" && !economic) || t == "25" || t == "26";
    if (!offered) continue;
    std::string name = nomtipi.str("dentip");
    add(p, {{"tipind", t}, {"dentip", name}, {"codform", form}}, t + "  " + rtrim(name));
  }
  return p;
}

PickTable crldet(const std::filesystem::path& workdir, tb::Table& nomind, const std::string& form,
                 const DetailType& det) {
  PickTable p{makeTable(workdir, "ldet",
                        {Field::character("bifa4", 1), Field::character("codind", 14),
                         Field::character("tipind", 2), Field::character("texts", 30)}),
              "bifa4", {}};
  if (!det.found || padTo(det.economic, 2) != "14") return p;
  for (const char* type : {"06", "07"}) {
    eachIndicator(nomind, type, [&] {
      // Passes over this row alone; the scan of the type goes on.
      if (nomind.str("codform") != padTo(form, 2)) return;
      std::string code = rtrim(nomind.str("codind")), texts = rtrim(nomind.str("texts"));
      add(p, {{"codind", code}, {"tipind", type}, {"texts", texts}},
          padTo(code, 6) + " " + texts + " ");
    });
  }
  return p;
}

// Flags go to records by number: {true, false} puts "v" in record 1 and a blank in record 2. Flags
// past the last record are dropped, and rows beyond the last flag keep the mark they had.
void writeMarks(PickTable& list, const std::vector<bool>& marked) {
  int f = list.rows.field(list.markField);
  long r = 1;
  for (bool m : marked) {
    if (r > list.rows.recordCount()) break;
    list.rows.go(r++);
    list.rows.setStr(f, m ? "v" : " ");
  }
  list.rows.flush();
}

std::vector<std::vector<std::string>> markedRows(PickTable& list, const std::vector<std::string>& fields) {
  std::vector<std::vector<std::string>> out;
  // With no order set the rows come in record order, the order in which add() wrote them and the
  // screen showed them.
  list.rows.setOrder("");
  for (list.rows.goTop(); !list.rows.eof(); list.rows.skip()) {
    if (list.rows.str(list.markField) != "v") continue;
    std::vector<std::string> row;
    for (const auto& f : fields) row.push_back(rtrim(list.rows.str(f)));
    out.push_back(std::move(row));
  }
  return out;
}

void deletePickTables(const std::filesystem::path& workdir) {
  for (const char* name : {"lord", "lcap", "ltipi", "ldet"}) {
    files::deleteFile(workdir / (std::string(name) + ".dbf"));
    files::deleteFile(workdir / (std::string(name) + ".cdx"));
  }
}

}  // namespace kempa::batches
