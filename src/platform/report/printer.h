// Printers as the program sees them: destinations to choose from and jobs of text sent to one.
// The Run holds a Printer: CupsPrinter on a workstation, SinkPrinter in tests, which keeps the
// jobs' text instead of printing.
#pragma once

#include <string>
#include <vector>

#include "platform/report/report_errors.h"

namespace kempa::report {

struct Destination {
  std::string name;         // the queue's name, as the print system knows it
  std::string description;  // what the operator reads beside it; may be empty
  bool isDefault = false;
};

struct PrintJob {
  std::string destination;  // a Destination's name
  int copies = 1;
  std::string title;        // the job's name in the queue
  std::string text;         // Windows-1250 text, pages separated by form feeds
};

class Printer {
 public:
  virtual ~Printer() = default;
  // The destinations configured now, the default one first; empty when there is none.
  virtual std::vector<Destination> destinations() = 0;
  // Sends `job`. Throws Error(kPrint) naming the destination when it is refused.
  virtual void print(const PrintJob& job) = 0;
};

// The print system of the workstation (CUPS): its destinations, and jobs sent as plain text
// converted to UTF-8, with the copies as the job's option.
class CupsPrinter final : public Printer {
 public:
  std::vector<Destination> destinations() override;
  void print(const PrintJob& job) override;
};

// A printer for tests: the destinations it is given, and the jobs it keeps.
class SinkPrinter final : public Printer {
 public:
  explicit SinkPrinter(std::vector<Destination> dests = {{"sink", "Imprimanta de test", true}})
      : dests_(std::move(dests)) {}
  std::vector<Destination> destinations() override { return dests_; }
  // Keeps `job`; when refuse() was called, throws Error(kPrint) as a refused job does.
  void print(const PrintJob& job) override;
  void refuse(bool on = true) { refuse_ = on; }
  const std::vector<PrintJob>& jobs() const { return jobs_; }
  void clear() { jobs_.clear(); }

 private:
  std::vector<Destination> dests_;
  std::vector<PrintJob> jobs_;  // printed so far, oldest first
  bool refuse_ = false;         // the next jobs fail
};

}  // namespace kempa::report
