/*
 * Asks for a batch number and a variant, settles whether the batch file is made, replaced or kept,
 * and opens it. variantForms() or crlvar() supplies the lines that chooseBatch() shows, and
 * deflot() turns the choice into a file name and does the file work, each stage through `step`. A
 * new or replaced batch takes its structure from the template before it is opened. sterglot()
 * closes and deletes a batch, and deflot() uses it to take back a new one that failed to open.
 */
#include "batches/deflot.h"

#include "common/guard.h"
#include "common/run.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/screen.h"
#include "platform/table/bulk.h"

namespace kempa::batches {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kNumber = "Numar LOT:";
constexpr const char* kPickHint = "Selectie cu <ENTER>";
constexpr const char* kBadNumber = "Numar LOT eronat: ";
constexpr const char* kTwoDigits = "Numarul lotului are doua cifre (00-99)";
constexpr const char* kExists = "ATENTIE!Lotul exista deja";
constexpr const char* kDelete = "Se sterge LOT";

constexpr int kHeadRow = 2, kNumberRow = 4, kVariantRow = 6;

void drawTitle(sc::Surface& s, const DefLotScreen& d) {
  s.clear();
  s.put(0, (s.cols() - static_cast<int>(d.title.size())) / 2, d.title, sc::attr::Bold);
  s.put(kHeadRow, (s.cols() - static_cast<int>(d.heading.size())) / 2, d.heading);
}

// The number and the line chosen; nothing after Esc.
std::optional<DefinedBatch> chooseBatch(Run& run, const DefLotScreen& d, const std::vector<VariantForm>& vf) {
  sc::Terminal& term = *run.terminal;
  sc::Surface& s = term.screen();
  std::vector<std::string> lines;
  // One line for each entry of `vf`, in the same order, because the index the list returns is used
  // directly on `vf`.
  for (const auto& v : vf) lines.push_back(v.form.empty() ? v.variant : v.variant + "  " + v.form);
  // Kept outside the loop so that, when the number is asked again, the field starts with what was
  // typed before.
  std::string number;
  for (;;) {
    drawTitle(s, d);
    s.put(kVariantRow, 2, d.variantLabel);
    s.put(s.rows() - 1, 2, kPickHint);
    sc::Field f(s, kNumberRow, 2, kNumber, 2);
    f.picture(sc::Picture::digits()).escRestores().value(number).validate([](const std::string& t) {
      if (digits(t, 2)) return sc::Verdict::ok();
      return sc::Verdict::refuse({kBadNumber + rtrim(t), kTwoDigits});
    });
    sc::FieldResult r = f.read();
    if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return std::nullopt;
    number = r.text;
    sc::PickList list(term, {kVariantRow + 1, 2 + static_cast<int>(d.variantLabel.size()), 14, 12}, {}, lines);
    sc::ListResult lr = list.choose();
    // Any way out of the list other than a choice with Enter, or Esc where `escAtListEnds` is set,
    // draws the screen anew and asks the number again.
    if (lr.how == sc::Exit::Enter && lr.index >= 0) {
      DefinedBatch b;
      b.chosen = vf[static_cast<size_t>(lr.index)];
      b.code = {number, b.chosen.variant};
      return b;
    }
    if (d.escAtListEnds && (lr.how == sc::Exit::Esc || lr.how == sc::Exit::EscChanged)) return std::nullopt;
  }
}

void removeFiles(Run& run, Step& step, const std::string& name) {
  step.run("", "delete file " + name + ".dbf", [&] {
    // Each file is tested on its own, so a batch left with its .dbf but no .cdx is removed as
    // well.
    for (const char* ext : {".dbf", ".cdx"})
      if (files::fileExists(run.workdir, name + ext)) std::filesystem::remove(run.local(name + ext));
  });
}

}  // namespace

std::vector<VariantForm> variantForms(tb::Table& variante) {
  std::vector<VariantForm> out;
  variante.setOrder("kvar");
  for (variante.goTop(); !variante.eof(); variante.skip()) {
    if (variante.str("collot") != "01") continue;
    out.push_back({variante.str("codvar"), variante.str("codform"), static_cast<int>(variante.num("nrval").toLong())});
  }
  return out;
}

std::vector<VariantForm> crlvar(const std::filesystem::path& workdir, tb::Table& variante) {
  std::vector<VariantForm> out;
  variante.setOrder("kvar");
  const std::vector<tb::TagSpec> tags = {{"codv", "codvar", ""}};
  tb::Table lvar =
      tb::Table::create(workdir / "lvar.dbf", std::vector<tb::Field>{tb::Field::character("codvar", 2)}, tags);
  for (variante.goTop(); !variante.eof(); variante.skip()) {
    const std::string v = variante.str("codvar");
    // Looks back one entry only, which is enough because `kvar` brings equal codes together: rows
    // "01", "01", "02" give two lines.
    if (!out.empty() && out.back().variant == v) continue;
    out.push_back({v, "", 0});
    lvar.appendBlank();
    lvar.setStr("codvar", v);
  }
  lvar.close();
  return out;
}

std::optional<DefinedBatch> deflot(Run& run, Step& step, const DefLotScreen& d, const std::vector<VariantForm>& vf,
                                   tb::Table& batch) {
  std::optional<DefinedBatch> b = chooseBatch(run, d, vf);
  if (!b) return std::nullopt;
  const std::string name = lotName(b->code);
  const bool exists = files::fileExists(run.workdir, name + ".dbf");
  bool replace = false;
  if (exists) {
    const std::string q = kDelete + b->code.code() + " ? ";
    sc::Answer a1 = sc::confirmBox(*run.terminal, {kExists}, q, "dDnN ", 'n');
    sc::Answer a2 = sc::confirmBox(*run.terminal, {kExists}, q, "dDnN ", 'n');
    // Anything but two "yes" does not end the definition: the existing batch is then opened with
    // its rows as they are, and `created` stays false.
    replace = a1.yes() && a2.yes();
  }
  const std::filesystem::path file = run.local(name);
  if (!exists || replace) {
    bool made = step.open(name, "copy structure of lot0000 to " + name + " with cdx", [&] {
      tb::Table model = tb::Table::open(run.local(kTemplate), {tb::Access::Shared, true});
      if (!exists) {
        tb::copyStructure(model, file, true);
        return;
      }
      // A replaced batch changes in one step: an interruption leaves the old or the new one.
      std::vector<tb::TagSpec> tags = model.tags();
      // No row is appended between begin and commit, so the replaced batch has the template's
      // fields and tags and is empty.
      tb::Replacement rep = tb::Replacement::begin(file, model.fields(), tags, tb::Replacement::Old::Discard);
      rep.commit();
    });
    if (!made) return std::nullopt;
  }
  b->created = !exists || replace;
  bool opened = step.open(name, "use " + name + " order titind shared", [&] {
    batch = tb::Table::open(file);
    batch.setOrder("titind");
  });
  // An open table is not enough: a nonzero `run.varer` also counts as failure. The table may
  // therefore be open when sterglot() is called, which is why that function tests isOpen() before
  // closing.
  if (opened && run.varer == 0) return b;
  // A batch this run made and could not open is not left behind to be offered as a batch.
  if (!exists) sterglot(run, step, b->code, batch);
  return std::nullopt;
}

// The files are named from `code`, not from `batch`, so the two must belong to the same batch.
// Closing comes first, so that the files are not deleted under an open table.
void sterglot(Run& run, Step& step, const BatchCode& code, tb::Table& batch) {
  if (batch.isOpen()) step.run("", "use in " + batch.name(), [&] { batch.close(); });
  removeFiles(run, step, lotName(code));
}

}  // namespace kempa::batches
