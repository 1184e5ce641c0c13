// The fixed consolidations of the central base (`calcdetj`, `cencap`, `cencap_s4`, `ceninst`,
// `totdet_ch_l`, `calcdetv_l`) and the treasury batch fusion (`centrz`, `cendet`), over two
// shared pieces: a walker that sums runs of rows in a tag order, and the write of result rows
// into the central base by `titind`, which builds the new base beside the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "centralisation/rows.h"
#include "common/guard.h"
#include "common/run.h"
#include "platform/table/table.h"

namespace kempa {
class Registry;
}

namespace kempa::centralisation {

// -- Modules ---------------------------------------------------------------------------------

void calcdetj(Run& run);
void cencap(Run& run);
void cencap_s4(Run& run);
void ceninst(Run& run);
void totdet_ch_l(Run& run);
void calcdetv_l(Run& run);
void centrz(Run& run);
void cendet(Run& run);

// Hooks for tests that kill a run: called with the number of each row written into a new
// table (the base, the resulting batch, `l23`) and, from 1000 on, at each step of its commit.
using WriteProbe = std::function<void(long point)>;
void calcdetj(Run& run, const WriteProbe& probe);
void cencap(Run& run, const WriteProbe& probe);
void cencap_s4(Run& run, const WriteProbe& probe);
void ceninst(Run& run, const WriteProbe& probe);
void centrz(Run& run, const WriteProbe& probe);
void cendet(Run& run, const WriteProbe& probe);

// Adds the modules above to the registry.
void registerConsolidations(Registry& r);

// -- Key fields of a value row ---------------------------------------------------------------
// Within the 30-character key: tipunt, codsect, codord, codform, tipind, codind.

struct KeyView {
  std::string_view k;
  std::string_view tipunt() const { return k.substr(0, 1); }
  std::string_view codsect() const { return k.substr(1, 1); }
  std::string_view codord() const { return k.substr(2, 10); }
  std::string_view codform() const { return k.substr(12, 2); }
  std::string_view tipind() const { return k.substr(14, 2); }
  std::string_view codind() const { return k.substr(16, 14); }
  // Characters `from` (1-based) to `from + n - 1` of codind.
  std::string_view ind(int from, int n = 14) const;
};

std::string makeKey(std::string_view tipunt, std::string_view codsect, std::string_view codord,
                    std::string_view codform, std::string_view tipind, std::string_view codind);

// -- Runs ------------------------------------------------------------------------------------

// A summed run: the key of its first row, the sums of its rows and the largest `nrval` among
// them.
struct Summed {
  std::string first;
  Cents sums{};
  int nrval = 0;
};

// Which rows are input, and the fields that name a run (as one text): consecutive input rows
// with the same named text make one run; other rows are passed over without ending it.
struct RunRule {
  std::function<bool(const KeyView&)> input;
  std::function<std::string(const KeyView&)> named;
};

class RunWalker {
 public:
  using Emit = std::function<void(const Summed&)>;
  RunWalker(RunRule rule, Emit emit) : rule_(std::move(rule)), emit_(std::move(emit)) {}
  // Takes the next row in order: its key, amounts and the number of them that count.
  void add(std::string_view key, const Cents& v, int nrval = kVals);
  // Ends the last run.
  void finish();

 private:
  RunRule rule_;
  Emit emit_;
  bool open_ = false;  // a run is under way
  std::string named_;  // its named text
  Summed run_;         // its first key and sums so far
};

// Feeds every row of `t` in its current order to `w` (with the row's `nrval` when `withNrval`),
// then ends it.
void walk(table::Table& t, RunWalker& w, bool withNrval = false);

// -- The central base ------------------------------------------------------------------------

// A row to write: its key and the values of its first `cols` columns.
struct ResultRow {
  std::string key;
  Cents v{};
};

// The columns a write sets (1-based), and the rows that no result names whose listed columns it
// sets to 0 (none: they keep theirs).
struct WriteColumns {
  std::vector<int> cols;
  std::function<bool(const KeyView&)> clear;
};

// A pass of sums over the central base: which rows make its runs, the key of each run's row
// and the working table the rows are appended to, when given.
struct BasePass {
  RunRule rule;
  std::function<std::string(const KeyView& first)> keyOf;
  table::Table* work = nullptr;
};

// The central base held and open for this workstation alone, with a scratch tag rebuilt.
class BaseWork {
 public:
  BaseWork(Run& run, Step& step) : run_(run), step_(step) {}
  // Holds and opens the base; false (the handler's window shown) when another process has it.
  bool take();
  // Rebuilds the tag `name` with `key` and orders by it.
  bool order(const std::string& name, const std::string& key);
  // Takes the tag `name` with `key` as the scratch tag without building it on the base, where
  // the key is made of key fields and their SUBSTRs, each character once: sumRuns() then orders
  // the rows in memory, and the tag reaches only what is made with tags(). Any other key is
  // built on the base as order() does.
  bool scratch(const std::string& name, const std::string& key);
  // The base's tags with the scratch tag in place of the one of its name, or after them.
  std::vector<table::TagSpec> tags() const;
  // A working table made anew, empty, with the base's structure and tags().
  table::Table workTable(const std::string& name);
  // Sums the runs of the base in the scratch tag's order, pass after pass, as the free
  // sumRuns() does for each; the rows of every pass, in that order.
  std::vector<ResultRow> sumRuns(std::span<const BasePass> passes);
  table::Table& table() { return base_; }
  // Writes `rows` by `titind`: a row whose key exists gets columns 1..`cols` replaced, any
  // other is appended with its key and those columns. Rows for which `drop` holds are removed
  // on the way (the purge). The scratch tag `scratch` is left out when `keepScratch` is false.
  // The new base replaces the old one whole when complete.
  // The rows are let go once written, before the new base's tags are sorted.
  bool write(std::vector<ResultRow>&& rows, int cols, const std::string& scratch, bool keepScratch,
             const std::function<bool(const KeyView&)>& drop, const WriteProbe& probe);
  // The same for the columns `which` names, an appended row holding its key and those alone.
  bool write(const std::vector<ResultRow>& rows, const WriteColumns& which, const std::string& scratch,
             bool keepScratch, const std::function<bool(const KeyView&)>& drop, const WriteProbe& probe);
  void release();

 private:
  // The scratch key as spans of the 30-character key, in key order: where each of its
  // characters comes from.
  struct Span {
    int from, len;
  };
  // The rows of every pass appended to `out`; where each pass's rows begin, and their end.
  std::vector<size_t> sumInMemory(std::span<const BasePass> passes, std::vector<ResultRow>& out);
  // write(), letting go of `owned` (the rows, when given) before the commit.
  bool write(const std::vector<ResultRow>& rows, std::vector<ResultRow>* owned, const WriteColumns& which,
             const std::string& scratch, bool keepScratch, const std::function<bool(const KeyView&)>& drop,
             const WriteProbe& probe);

  Run& run_;
  Step& step_;
  table::Hold hold_;
  table::Table base_;
  table::TagSpec scratch_;    // the scratch tag taken by scratch(), not built on the base
  std::vector<Span> spans_;   // its key's spans; empty when it was built on the base
};

// A working table of the working directory made anew, empty, with the base's structure and tags.
table::Table workTable(Run& run, table::Table& base, const std::string& name);
// Appends `rows` to `t`.
void appendRows(table::Table& t, std::span<const ResultRow> rows);
// Sums the runs of `src` in its current order under `rule`; each run gives the row keyed by
// `keyOf` with the run's sums, appended to `work` when given.
std::vector<ResultRow> sumRuns(table::Table& src, RunRule rule,
                               const std::function<std::string(const KeyView& first)>& keyOf,
                               table::Table* work = nullptr);
// The same, the rows appended to `out`.
void sumRuns(table::Table& src, RunRule rule, const std::function<std::string(const KeyView& first)>& keyOf,
             table::Table* work, std::vector<ResultRow>& out);
// Whether `nomdet` under the data path holds the variant `code` (tag `codvar`); when not, shows
// `missing`, "Asigurati corectarea si reluati " and waits on "Tastati ENTER ". False too when
// `nomdet` cannot be opened (the handler's window shown).
bool variantKnown(Run& run, Step& step, const std::string& code, const std::string& missing);
// Clears the screen and shows the waiting line `text`.
void waitingLine(Run& run, const std::string& text);
// Shows the closing notice of a module and waits on `wait`.
void closingNotice(Run& run, const std::string& text, const std::string& wait, const std::string& title = {});

}  // namespace kempa::centralisation
