// The plan and budget-law loaders as data over the attach engine: the delivered batches hold
// thousands, so every copied value is multiplied by 1000; none takes the chapter-50 combined
// rows; the source-20 loaders take funding source 10 as 20 and zero nothing, since in the chains
// each follows a loader that zeroed the same columns.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "transfers/attach.h"
#include "transfers/transfers.h"

namespace kempa::transfers {

namespace {

constexpr long long kThousands = 1000;
constexpr const char* kPlanSource = "lot9011";
constexpr const char* kInitialLaw = "lot9111";
constexpr const char* kFinalLaw = "lot9211";
constexpr const char* kTitle56Plan = "lot9911";

std::string_view formOf(std::string_view key) { return key.substr(kForm, 2); }
std::string_view typeOf(std::string_view key) { return key.substr(kType, 2); }
std::string_view fundingOf(std::string_view key) { return key.substr(kCode + 2, 2); }

// Types from "09" up to but not including "50" with a code of chapter 50.
bool chapter50Combined(std::string_view key) {
  return typeOf(key) >= "09" && typeOf(key) < "50" && key.substr(kCode, 2) == "50";
}
bool planRow(std::string_view key) { return !chapter50Combined(key); }
bool source10(std::string_view key) { return planRow(key) && fundingOf(key) == "10"; }
bool forms2021(std::string_view key) { return formOf(key) == "20" || formOf(key) == "21"; }

// The form-20 revenue rows of holder 5904713 of types 01 to 03 and funding source 01, any sector.
bool revenue5904713(std::string_view key) {
  const std::string_view t = typeOf(key);
  return trim(key.substr(kOrd, 10)) == "5904713" && formOf(key) == "20" && (t == "01" || t == "02" || t == "03") &&
         fundingOf(key) == "01";
}

AttachStep loader(const char* module, const char* title, const char* source) {
  AttachStep s;
  s.module = module;
  s.title = std::string(title) + " in LotXXXX";
  s.source = source;
  s.order = SourceOrder::titind;
  s.takes = planRow;
  s.multiplier = kThousands;
  s.octvAppended = 1;
  s.count = Count::byForm;
  return s;
}

// A source-20 loader: its plan loader's moves, funding 10 as 20, appended rows with octv 2.
AttachStep source20(const char* module, const char* title, const char* source, std::vector<Move> moves, int octv) {
  AttachStep s = loader(module, title, source);
  s.takes = source10;
  s.source20 = true;
  s.moves = std::move(moves);
  s.octvUpdated = octv;
  s.octvAppended = 2;
  s.octblAppended = "n";
  return s;
}

// A title-56 loader: special rows zeroed on form 30 and 5904713's revenue rows, and updated rows
// marked only on forms 20 and 21.
AttachStep title56(const char* module, const char* title, const char* source, std::vector<Move> moves) {
  AttachStep s = loader(module, title, source);
  s.moves = moves;
  std::vector<int> plan, own;
  for (const Move& m : moves) plan.push_back(m.to), own.push_back(m.from), s.specialMoves.push_back({m.from, m.from});
  s.anulare = {{plan, {"20", "21"}}, {own, {"30"}, revenue5904713}};
  s.before = {Rewrite::inloc_ff, Rewrite::sch_190};
  s.octvUpdated = 1;
  s.marksUpdated = forms2021;
  return s;
}

std::vector<AttachStep> make() {
  const std::vector<Move> plan = {{1, 11}, {2, 12}, {3, 10}, {4, 14}};
  const std::vector<Move> initial = {{1, 11}, {2, 10}};
  const std::vector<Move> final = {{2, 12}, {4, 14}};

  AttachStep infpln_m = loader("infpln_m", "Introducere date plan -", kPlanSource);
  infpln_m.moves = plan;
  infpln_m.special = holder65Row;
  infpln_m.specialMoves = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  infpln_m.anulare = {{{10, 11, 12, 14}, {"20", "21"}}, {{1, 2, 3, 4}, {"30"}}};
  infpln_m.before = {Rewrite::form_titsc11, Rewrite::inloc_ff, Rewrite::sch_190};
  infpln_m.sc11 = true;
  infpln_m.octvUpdated = 1;
  infpln_m.marksUpdated = holder65Row;
  infpln_m.countAppendedOnly = true;

  AttachStep infpln1_m = loader("infpln1_m", "Introducere lege initiala -", kInitialLaw);
  infpln1_m.takes = [](std::string_view k) { return planRow(k) && typeOf(k) != "30"; };
  infpln1_m.moves = initial;
  infpln1_m.special = holder65Row;
  infpln1_m.specialMoves = {{1, 1}};
  infpln1_m.appendedSpecialMoves = {{2, 2}};
  infpln1_m.anulare = {{{11, 10}, {"20", "21"}}};
  infpln1_m.before = {Rewrite::form_titsc11, Rewrite::inloc_ff};
  infpln1_m.sc11 = true;
  infpln1_m.octvUpdated = 1;

  AttachStep infpln2_m = loader("infpln2_m", "Introducere lege definitiva -", kFinalLaw);
  infpln2_m.moves = final;
  infpln2_m.special = holder65Row;
  infpln2_m.specialMoves = {{2, 2}};
  infpln2_m.appendedSpecialMoves = {{4, 4}};
  infpln2_m.anulare = {{{12, 14}, {"20", "21", "30"}}};
  infpln2_m.before = {Rewrite::form_titsc11, Rewrite::inloc_ff};
  infpln2_m.sc11 = true;
  infpln2_m.octvUpdated = 0;

  std::vector<AttachStep> all = {
      infpln_m,
      source20("infpl20n", "Introducere -SURSA 20-", kPlanSource, plan, 1),
      infpln1_m,
      infpln2_m,
      source20("infpln20", "Introducere -SURSA 20-", kInitialLaw, initial, 1),
      source20("infpln21", "Introducere lege definitiva-SURSA 20-", kFinalLaw, final, 0),
      title56("infpln56", "Introducere date plan -", kTitle56Plan, {{1, 11}, {2, 12}}),
      title56("infpln56_i", "Introducere date LEGEA INITIALA -", kInitialLaw, {{1, 11}}),
      title56("infpln56_d", "Introducere date LEGEA DEFINITIVA -", kTitle56Plan, {{2, 12}}),
  };
  for (const AttachStep& s : all)
    for (const auto* moves : {&s.moves, &s.specialMoves, &s.appendedSpecialMoves})
      for (const Move& m : *moves)
        if (m.from < 1 || m.from > 4 || m.to < 1 || m.to > 15) throw std::logic_error("bad column of " + s.module);
  return all;
}

void start(Run& run, std::string_view module) { runAttach(run, *attachStep(module)); }

}  // namespace

const std::vector<AttachStep>& planSteps() {
  static const std::vector<AttachStep> all = make();
  return all;
}

void infpln_m(Run& run) { start(run, "infpln_m"); }
void infpl20n(Run& run) { start(run, "infpl20n"); }
void infpln1_m(Run& run) { start(run, "infpln1_m"); }
void infpln2_m(Run& run) { start(run, "infpln2_m"); }
void infpln20(Run& run) { start(run, "infpln20"); }
void infpln21(Run& run) { start(run, "infpln21"); }
void infpln56(Run& run) { start(run, "infpln56"); }
void infpln56_i(Run& run) { start(run, "infpln56_i"); }
void infpln56_d(Run& run) { start(run, "infpln56_d"); }

}  // namespace kempa::transfers
