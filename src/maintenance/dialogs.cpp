/*
 * Holds the dialogs and batch file helpers that the maintenance modules build on. eachBatch()
 * drives the usual loop: askCodes() collects codes that pass codeRefusal(), batchExists() checks
 * the first one, and the caller's operation then runs on them. Holders are compared through
 * fixed-width keys from unitKey() and picked from a list whose lines run parallel to the holders.
 * The batch helpers derive file names from a code through batchName().
 */
#include "maintenance/dialogs.h"

#include <algorithm>

#include "batches/batch.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

constexpr int kHeadingRow = 2, kHeadingCol = 5, kCodeShownRow = 12, kStandingRow = 4;

}  // namespace

// -- The code dialog ------------------------------------------------------------------------

std::vector<std::string> codeRefusal(std::string_view code) {
  // Trailing blanks are dropped first, so a code left short in its field fails the four-digit
  // test. "0000" passes that test and needs its own refusal.
  const std::string c = rtrim(code);
  if (!batches::digits(c, 4)) return {kBadCode + c, kFourDigits};
  if (c == "0000") return {kTemplateCode};
  return {};
}

std::optional<std::vector<std::string>> askCodes(Run& run, const CodeDialog& d) {
  sc::Terminal& term = *run.terminal;
  size_t width = d.confirm.size() + 4;
  for (const std::string& p : d.prompts) width = std::max(width, p.size() + 8);
  const int rows = static_cast<int>(d.prompts.size()) + 5;
  // Kept outside the round so that, with `keepOnNo`, a refused confirmation offers the typed codes
  // again for correction.
  std::vector<std::string> codes(d.prompts.size());
  for (;;) {
    sc::Window w(term, sc::centered(term, rows, static_cast<int>(width)), kLeaveEsc);
    for (size_t i = 0; i < codes.size(); ++i)
      sc::Field(w, 1 + static_cast<int>(i), 2, d.prompts[i], 4).value(codes[i]).draw();
    for (size_t i = 0; i < codes.size(); ++i) {
      sc::Field f(w, 1 + static_cast<int>(i), 2, d.prompts[i], 4);
      f.picture(sc::Picture::digits()).value(codes[i]).validate([](const std::string& t) {
        std::vector<std::string> why = codeRefusal(t);
        return why.empty() ? sc::Verdict::ok() : sc::Verdict::refuse(why);
      });
      for (;;) {
        sc::FieldResult r = f.read();
        if (r.how == sc::Exit::Esc) return std::nullopt;
        // Esc with nothing typed skips the field's check: the code is tested again here.
        if (!codeRefusal(r.text).empty()) {
          f.reentered();
          continue;
        }
        codes[i] = r.text;
        break;
      }
    }
    const int at = 2 + static_cast<int>(codes.size());
    for (;;) {
      // The first letter accepts and a second one, if given, goes back to the fields. An answer
      // matching neither repeats the question; unlike askDigits(), there is no test for Esc here.
      // `letters` may not be empty.
      sc::Answer a = sc::Confirm(w, at, 2, d.confirm, d.letters).ask();
      if (a.is(d.letters[0])) return codes;
      if (d.letters.size() > 1 && a.is(d.letters[1])) break;
    }
    if (!d.keepOnNo) std::fill(codes.begin(), codes.end(), std::string());
  }
}

// True means that the user ended the loop with Esc in the code window. A missing batch under
// AfterMissing::end, a failed `op` and a finished `once` run all give false, so false alone does
// not signal an error.
bool eachBatch(Run& run, const CodeDialog& d,
               const std::function<bool(const std::vector<std::string>& codes)>& op) {
  sc::Surface& s = run.terminal->screen();
  for (;;) {
    s.clear();
    s.put(kHeadingRow, kHeadingCol, d.heading);
    if (d.standing) s.put(kStandingRow, kHeadingCol, *d.standing);
    std::optional<std::vector<std::string>> codes = askCodes(run, d);
    if (!codes) return true;
    const std::string& first = codes->front();
    s.put(kCodeShownRow, kHeadingCol, first);
    // Only the first code is checked against the batch files; any further ones reach `op` checked
    // for their form alone.
    if (!batchExists(run, first)) {
      sc::MessageBox(*run.terminal, {d.missingPrefix + first + kMissing}).prompt(d.missingWait).waitEnter();
      if (d.afterMissing == AfterMissing::end) return false;
      continue;
    }
    if (!op(*codes) || d.once) return false;
  }
}

// -- Holders --------------------------------------------------------------------------------

std::string unitKey(std::string_view tipunt, std::string_view codsect, std::string_view codord) {
  // The widths 1, 1 and 10 make a key of 12 in which each part keeps its place: "1", "2" and "345"
  // give "12345" and seven blanks. Without the padding a blank `codsect` would shift `codord` to
  // the left.
  return padTo(tipunt, 1) + padTo(codsect, 1) + padTo(codord, 10);
}

bool ofUnit(const tb::Table& t, std::string_view unit) {
  // The given key is padded as well, so one that lost its trailing blanks still matches.
  return unitKey(t.str("tipunt"), t.str("codsect"), t.str("codord")) == padTo(unit, 12);
}

bool sameUnit(std::string_view codunit, std::string_view unit) { return padTo(codunit, 12) == padTo(unit, 12); }

std::vector<Holder> registerHolders(tb::Table& nomopc) {
  std::vector<Holder> out;
  // This order decides the order of the result, and it stays set on the caller's table, which is
  // left at its end.
  nomopc.setOrder("codclas");
  const int fn = nomopc.field("nrrd"), ft = nomopc.field("tipunt"), fs = nomopc.field("codsect"),
            fo = nomopc.field("codord"), fc = nomopc.field("codclas"), fx = nomopc.field("texts");
  for (nomopc.goTop(); !nomopc.eof(); nomopc.skip()) {
    // Rows whose `nrrd` is not "1" or whose `codord` is blank are passed over.
    if (trim(nomopc.str(fn)) != "1" || trim(nomopc.str(fo)).empty()) continue;
    const std::string t = nomopc.str(ft), s = nomopc.str(fs), o = nomopc.str(fo), c = nomopc.str(fc);
    out.push_back({unitKey(t, s, o), c, t + " " + s + " " + o + " " + c + " " + nomopc.str(fx)});
  }
  return out;
}

std::optional<Holder> pickHolder(Run& run, const std::vector<Holder>& holders, const HolderList& texts) {
  sc::Terminal& term = *run.terminal;
  std::vector<std::string> lines;
  size_t width = std::max({texts.title.size(), texts.above.size(), texts.below.size()});
  for (const Holder& h : holders) {
    lines.push_back(h.line);
    width = std::max(width, h.line.size());
  }
  const int cols = std::min(term.cols(), static_cast<int>(width) + 4);
  // On a terminal of 25 rows the list gets 19 and starts at row 3, which puts the texts above and
  // below on rows 2 and 22. `top` is at least 1 so that the row above it exists.
  const int listRows = std::min(term.rows() - 6, 20);
  const int top = std::max(1, (term.rows() - listRows) / 2), left = std::max(0, (term.cols() - cols) / 2);
  sc::Surface& s = term.screen();
  s.clearRow(top - 1);
  s.put(top - 1, left, texts.above);
  s.clearRow(top + listRows);
  s.put(top + listRows, left, texts.below);
  sc::PickList list(term, sc::Rect{top, left, listRows, cols}, texts.title, lines);
  sc::ListResult r = list.choose();
  // Both text rows are cleared before the result is examined, so they go on either way out.
  s.clearRow(top - 1);
  s.clearRow(top + listRows);
  if (r.how != sc::Exit::Enter || r.index < 0) return std::nullopt;
  // `lines` was filled in the order of `holders`, so the index chosen fits both.
  return holders[static_cast<size_t>(r.index)];
}

// -- Batches --------------------------------------------------------------------------------

std::optional<std::string> pickBatch(Run& run, const std::string& title) {
  // No value comes back both when there are no batches and when the user leaves the list;
  // pickBatchUntilChosen() tells the two apart.
  std::vector<std::string> names = batches::listBatches(run.workdir);
  if (names.empty()) return std::nullopt;
  sc::Terminal& term = *run.terminal;
  const int rows = std::min(term.rows() - 4, static_cast<int>(names.size()) + 2);
  sc::PickList list(term, sc::centered(term, rows, 24), title, names);
  sc::ListResult r = list.choose();
  if (r.how != sc::Exit::Enter || r.index < 0) return std::nullopt;
  return batches::codeOfFile(names[static_cast<size_t>(r.index)])->code();
}

std::optional<std::string> pickBatchUntilChosen(Run& run, const std::string& title) {
  // The batches are listed afresh each time round: leaving the list opens it again, and the loop
  // ends without a code only once no batch is left.
  while (!batches::listBatches(run.workdir).empty())
    if (std::optional<std::string> code = pickBatch(run, title)) return code;
  return std::nullopt;
}

std::string batchName(const std::string& code) { return "lot" + code; }

bool batchExists(const Run& run, const std::string& code) {
  return files::fileExists(run.workdir, batchName(code) + ".dbf");
}

void deleteBatch(const Run& run, const std::string& code) {
  // Table and index are separate files with the same base name, and both have to go.
  files::deleteFile(run.local(batchName(code) + ".dbf"));
  files::deleteFile(run.local(batchName(code) + ".cdx"));
}

tb::Table createBatch(const Run& run, const std::string& code, TemplateAt at) {
  // The template is opened shared and for reading only, and stays open until the new batch has
  // been made from it. The new table passes to the caller.
  tb::Table model = tb::Table::open(at == TemplateAt::workdir ? run.local(batches::kTemplate) : run.shared(batches::kTemplate),
                                    {tb::Access::Shared, true});
  tb::Table made = tb::Table::createFrom(run.local(batchName(code) + ".dbf"), model, true);
  model.close();
  return made;
}

void rebuildBatchTags(tb::Table& batch) {
  // The tags are built first, because `titind` can be selected as the order only once it exists.
  for (const tb::TagSpec& t : batches::batchTags()) batch.indexOn(t);
  batch.setOrder("titind");
}

}  // namespace kempa::maintenance
