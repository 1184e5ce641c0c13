/*
 * Carries both extraction paths from their start to their end. startPath opens the tables, has the
 * batch defined and reopens it exclusively; the paths then copy rows with appendBaseRow, taking
 * the number of values from Values, and ask continueWithAnother between passes. After any outcome
 * of startPath the caller still has to call closePathTables, because a failure or Esc leaves the
 * tables opened so far open.
 */
#include "maintenance/extraction_rows.h"

#include "batches/batch.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace tb = kempa::table;
namespace sc = kempa::screen;

bool openPathTables(Run& run, Step& step, PathTables& t, bool lists) {
  auto open = [&](tb::Table& x, const char* name, const char* tag, tb::Access a) {
    return step.open(name, std::string("use ") + run.cale + name + " order " + tag +
                               (a == tb::Access::Exclusive ? " exclusive" : " shared"),
                     [&] {
                       x = tb::Table::open(run.shared(name), {a, a == tb::Access::Shared});
                       x.setOrder(tag);
                     });
  };
  // Each open runs only if the ones before it succeeded, so after a failure the remaining tables
  // stay closed.
  bool ok = open(t.variante, "variante", "kvar", tb::Access::Exclusive);
  if (lists) {
    ok = ok && open(t.nomdet, "nomdet", "varfor", tb::Access::Shared);
    ok = ok && open(t.nomind, "nomind", "cheie1", tb::Access::Shared);
    ok = ok && open(t.nomtipi, "nomtipi", "tipind", tb::Access::Shared);
  }
  ok = ok && open(t.nomopc, "nomopc", "codclas", tb::Access::Shared);
  ok = ok && open(t.base, "untforin", "titind", tb::Access::Shared);
  return ok && run.varer == 0;
}

bool takeBatch(Run& run, Step& step, tb::Table& batch) {
  // The name is copied first because the handle is closed and replaced below. The close comes
  // before the open so that this handle does not itself block exclusive use.
  const std::string name = batch.name();
  return step.open(name, "use " + name + " order titind exclusive", [&] {
    batch.close();
    batch = tb::Table::open(run.local(name), {tb::Access::Exclusive});
    batch.setOrder("titind");
  });
}

std::optional<batches::DefinedBatch> startPath(Run& run, Step& step, PathTables& t, bool lists,
                                               const std::string& variantLabel) {
  if (!openPathTables(run, step, t, lists)) return std::nullopt;
  std::vector<batches::VariantForm> vf;
  if (!step.run("variante", lists ? "select variante" : "crlvar", [&] {
        vf = lists ? batches::variantForms(t.variante) : batches::crlvar(run.workdir, t.variante);
      }))
    return std::nullopt;
  std::optional<batches::DefinedBatch> b =
      batches::deflot(run, step, {kExtractTitle, kExtractHeading, variantLabel, true}, vf, t.batch);
  if (b && !takeBatch(run, step, t.batch)) {
    // A batch this path made and could not take is not left behind.
    if (b->created) batches::sterglot(run, step, b->code, t.batch);
    return std::nullopt;
  }
  return b;
}

void closePathTables(Step& step, PathTables& t) {
  // Tables that were never opened are passed over, which makes the call fit for a start that broke
  // off halfway.
  for (tb::Table* x : {&t.variante, &t.nomdet, &t.nomind, &t.nomopc, &t.nomtipi, &t.base})
    if (x->isOpen()) step.run(x->name(), "use in " + x->name(), [x] { x->close(); });
}

std::optional<int> Values::of(const std::string& form) {
  auto it = byForm_.find(form);
  if (it != byForm_.end()) return it->second;
  std::optional<int> n;
  variante_.setOrder("kvar");
  if (variante_.seek(variant_ + form)) n = static_cast<int>(variante_.num("nrval").toLong());
  // A form without a row is remembered as well, so it is not sought again.
  return byForm_.emplace(form, n).first->second;
}

void appendBaseRow(tb::Table& batch, const tb::Table& base, int nrval) {
  // The new row becomes the batch's current one and takes the values set below. The base is only
  // read, so a caller's loop over it keeps its place.
  batch.appendBlank();
  for (const char* f : {"tipunt", "codsect", "codord", "codform", "tipind", "codind"}) batch.setStr(f, base.str(f));
  batch.setNum("nrval", Decimal(nrval));
  batch.setNum("octv", Decimal());
  for (int k = 1; k <= batches::kValues; ++k) batch.setNum(batches::valField(k), base.num(batches::valField(k)));
}

bool continueWithAnother(Run& run, int col) {
  // Every printable character is accepted as an answer, but only "d" goes on: "x" ends the passes
  // just as "n" does.
  std::string any;
  for (int c = 0x20; c < 0x7F; ++c) any += static_cast<char>(c);
  sc::Surface& s = run.terminal->screen();
  const sc::Answer a = sc::Confirm(s, s.rows() - 2, col, "Continuati generarea cu alt ordonator?(d/n)", any, 'd').ask();
  s.clearRow(s.rows() - 2);
  return a.ch == 'd';
}

}  // namespace kempa::maintenance
