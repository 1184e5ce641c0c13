// The correlation editor's state and procedures, shared by its files: corel.cpp (start, screen,
// menu, navigation), corel_edit.cpp (add, modify, delete), corel_lists.cpp (find, group,
// display, count, listings) and helpco.cpp (help).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/run.h"
#include "correlations/act_cor.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"

namespace kempa::correlations::editor {

namespace tb = kempa::table;
namespace sc = kempa::screen;

inline constexpr const char* kModule = "corel";
inline constexpr const char* kTitle = "===============CORELATII================";
inline constexpr const char* kHelpFoot = "F1= Explicatii Corelatii";
inline constexpr const char* kFilterMark = "filtru activ(F9)";
inline constexpr const char* kFilterUsed = "=FILTRU FOLOSIT=";
inline constexpr const char* kPressEnter = "  Tastati ENTER";

// Where things stand on the screen.
inline constexpr int kTitleRow = 1, kTitleCol = 16;
inline constexpr int kFrameTop = 3, kFrameLeft = 1, kFrameRows = 13, kFrameCols = 72;
inline constexpr int kCompileRow = 17, kCompileCol = 2;  // compile messages, "Reluati" under
inline constexpr int kFilterRow = 20, kFilterCol = 2;
inline constexpr int kFootRow = 32, kFootCol = 2;
inline constexpr int kMenuTop = 2, kMenuLeft = 80;

// The editor's fields, in reading order.
enum FieldId { kVar, kForm, kNr, kTipbl, kSector, kTipc, kRd1, kRd2, kRd3, kRd4, kNrsecv, kDif, kFieldCount };
// The field `id` on the frame, not yet holding a value.
sc::Field makeField(sc::Surface& frame, int id);
// The text the field `id` shows for `c`.
std::string fieldText(const Correlation& c, int id);

// An active group: a run of consecutive correlations in `cor` order.
struct Group {
  std::string description;
  std::string first, last;  // keys codvar + codform + log
};

class Editor {
 public:
  explicit Editor(Run& run);
  ~Editor();
  void run();

  // ---- corel.cpp
  bool open();
  void closeTables();
  void ecran();              // title, frame, labels and foot
  void showCurrent();        // every field of the current correlation, not editable
  void init_mem();           // blank values for an add
  void inc_mem();            // the values of corel's current row
  bool primacor();           // the table holds correlations
  bool administrator() const;
  bool gotoKey(const std::string& key);  // makes the row of `key` current
  void next();
  void previous();
  void first();
  void last();
  void scr_mes(const std::vector<std::string>& lines);
  void markFilter();         // "filtru activ(F9)" and the F9 trap, as the group stands

  // ---- corel_edit.cpp
  void intr_mod(bool add);
  void stergere();
  // Reads VARIANTA to TIPBL for an add; false when the add is given up.
  bool scr_gets1();
  // Reads SECTOR to DIFERENTA with the values shown.
  void scr_gets2();

  // ---- corel_lists.cpp
  void sel_cor();
  void grup();
  void lis_filtr();
  void listare();
  void nr_art();
  void corlis();
  void lsur();

  // ---- helpco.cpp
  void helpco();

  Run& run_;
  sc::Terminal& term_;
  sc::Surface& s_;
  std::unique_ptr<sc::Window> frame_;  // the frame of the current correlation
  tb::Table corel_, nomind_, variante_, vard_, lc1_;
  Correlation cur_;         // as shown
  std::string curKey_;      // key of the correlation shown; empty when none
  std::optional<Group> group_;
  std::unique_ptr<sc::KeyTrap> f1_, f9_;
  int pending_ = 0;         // pending tables listed in vard
};

// The key of a correlation in `cor` order.
inline std::string keyOf(const Correlation& c) { return c.codvar + c.codform + c.log; }

// The source lines a stored correlation fills (its `nrlin`, "1" to "4"); `otherwise` when the
// field holds no such digit.
int storedLines(const tb::Table& corel, int otherwise);
// Line `i` (from 0) of a stored correlation's `textl`, 60 characters.
std::string storedLine(const tb::Table& corel, int i);

// The rows of `lc1` for the correlations of `corel` (in `corre` order) that `take` accepts;
// `lc1` is emptied first.
void fillListing(tb::Table& corel, tb::Table& lc1, const std::function<bool(const tb::Table&)>& take);

}  // namespace kempa::correlations::editor
