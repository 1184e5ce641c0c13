// The capture's state across its files: the opening and the menus (act_sortds.cpp), the walk,
// its search and jump list (act_sortds_walk.cpp), the form table and the queue
// (act_sortds_queue.cpp) and the side operations (act_sortds_side.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batches/act_sortds.h"
#include "batches/act_sortds_queue.h"
#include "batches/batch.h"
#include "common/guard.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"

namespace kempa::batches::capture {

namespace tb = kempa::table;
namespace sc = kempa::screen;

// Screen places: the bar menu on row 0, "Lot:" on row 1, the framed capture area under it
// (holder and form headings, then 21 lines of rows), the pause field and the foot texts.
inline constexpr int kAreaTop = 2;
inline constexpr int kAreaRows = 24;  // inside the frame
inline constexpr int kHeadLines = 3;
inline constexpr int kRowLines = 21;
inline constexpr int kPauseRow = 28;
inline constexpr int kFootRow = 29;
inline constexpr int kNameCol = 18, kValueCol = 50, kValueStep = 19, kValueWidth = 17;
inline constexpr size_t kQueueMax = 300;

// A holder of the register as the pick lists show it.
struct Holder {
  std::string sect, ord, clas, name;
  std::string line() const;     // classification code, sector, holder code and short name
  std::string unit() const;     // "3" + sector + holder code, 12 characters
};

// A row the walk shows, in `k2` order.
struct WalkRow {
  long recno = 0;
  std::string unit, form;
};

enum class WalkKind { lot, specified, afterNew };

// The whole-table lock of an open table, waited for without limit, released when the guard
// ends (throws kTableLocked when the engine gives up).
class WholeLock {
 public:
  explicit WholeLock(tb::Table& t);
  ~WholeLock();
  WholeLock(const WholeLock&) = delete;
  WholeLock& operator=(const WholeLock&) = delete;

 private:
  tb::Table& t_;
};

class Capture {
 public:
  Capture(Run& run, const CaptureProbe& probe);
  void run();

  // -- Opening (act_sortds.cpp)
  bool actdbf();  // the batch list and the rules of the opened batch
  bool openTables();
  void closeTables();
  void actecr();  // the fixed texts
  void actdef();  // the bar menu and its pop-ups
  bool acttex();  // the pop-up "Titulari/Indicatori"; false after "Iesire"
  void actexc();  // the pop-up "Iesire" until its "Iesire"
  void takeOver();
  void markLeft();  // marks what a failed step left queued, before the tables close
  void afishlp();
  void failed(const Error& e);

  // -- The form table and the queue (act_sortds_queue.cpp)
  bool ensurePendingTable();  // each made once, under its template's lock
  void ensureTermIndex();
  void queue(const QueueEntry& e);   // written to `actq` first, then held in memory
  void actcor();                     // marks the queue, then empties it and its journal rows
  void recover();                    // what a killed run left for this batch
  void probe(CapturePoint p) { if (probe_) probe_(p); }

  // -- The walk (act_sortds_walk.cpp)
  void acttop(WalkKind kind, const std::string& unit = {});
  void afstit(const std::string& unit);
  void afstitChosen(const Holder& h);
  void afstip(const std::string& form);
  void clearArea();
  void clearRows();
  sc::Key pause();
  std::optional<long> prelind(const std::string& unit, const std::string& formInHand);
  std::optional<long> jumpList();
  void inclot();
  bool editValues(long recno, int line, const FormEntry& fe, int count);
  void drawValues(int line, int count);
  std::vector<WalkRow> walkRows(WalkKind kind);

  // -- Side operations (act_sortds_side.cpp)
  void acttsp();
  int addt(const Holder& h, const std::string& form, const std::string& type, const std::string& chapter);
  void actsgt(bool wholeHolder);
  void actafl();
  void actsts();

  // -- Pick lists shared by the walk and the side operations
  std::vector<Holder> holders(bool withTotals);
  std::optional<Holder> chooseHolder(bool withTotals);
  std::optional<std::string> chooseForm();
  std::optional<std::string> chooseType(const std::vector<std::string>& types, std::string* name = nullptr);
  std::optional<std::string> typeCode();
  std::optional<std::string> chooseChapter();
  std::string typeName(const std::string& type);
  std::string indicatorName(const std::string& type, const std::string& code);
  std::string unitOf() const;  // the current batch row's unit
  void message(std::vector<std::string> lines, bool beep, const std::string& prompt);

  Run& run_;
  sc::Terminal& term_;
  CaptureProbe probe_;
  Step step_;
  BatchCode code_;
  std::string batchFile_;  // the chosen file's name
  FormTable forms_;
  std::vector<QueueEntry> queue_;
  std::unique_ptr<sc::Window> area_;
  std::unique_ptr<sc::BarMenu> bar_;
  bool tablesClosed_ = false;
  bool batchExclusive_ = false;

  tb::Table nomdet_, batch_, var_, dfi_, variante_, nomind_, nomopc_, nomcol_, corel_, nomform_, nomtipi_,
      indlot_, actq_;
};

}  // namespace kempa::batches::capture
