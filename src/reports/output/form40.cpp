// The form-40 print files of bars Z1 and Z2. The first module of each bar is a print member of
// the block walker that prints nothing and leaves `l50` to the second; the second, a file step,
// writes one print file per holder and situation. The two file steps are one writer over a row
// of their differences each.
#include <map>
#include <memory>
#include <utility>

#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "platform/files/files.h"
#include "platform/files/names.h"
#include "platform/report/layout.h"
#include "platform/report/report.h"
#include "platform/report/textlist.h"
#include "platform/screen/message.h"
#include "platform/table/table.h"
#include "reports/output/form40.h"
#include "reports/output/print.h"
#include "reports/output/textfile.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;

// ---- The first modules: the two print members with their differences as data

// Part I's text list: the first seven amounts and what is left of the third once the sixth and
// seventh are taken from it.
const std::vector<report::ListColumn>& partOneList() {
  static const std::vector<report::ListColumn> columns = [] {
    std::vector<report::ListColumn> c = listColumns(7);
    c.push_back(report::ListColumn::expression("suma03-suma06-suma07", "", 0, 2));
    return c;
  }();
  return columns;
}

const std::vector<PrintMember>& firstModules() {
  static const std::vector<PrintMember> all = [] {
    PrintMember one = *communicationPrint("edtcomds");
    one.name = "edtcomds_f40";
    one.target = Target::none;
    one.listTo = 0;
    one.list = &partOneList();
    PrintMember two = *printMember("edtsit_tit");
    two.name = "edtsit_tit_f40";
    two.sums = 15;
    two.deleteTitt = true;
    two.target = Target::none;
    // A holder's earlier name lines, of the blank kind, head its block with the "0" line.
    two.alsoTitle = ' ';
    return std::vector<PrintMember>{one, two};
  }();
  return all;
}

// ---- The file steps

constexpr const char* kPrefix = "a_";
constexpr char kFormFeed = '\f';

// Part II: the form numbers of the situations; annex 30b.1 ("0081") ends in 3.
struct Situation {
  const char* sit;
  const char* nn;
  const char* d;
};
const std::vector<Situation> kPartTwo = {
    {"0073", "40", "2"}, {"0074", "42", "2"}, {"0075", "46", "2"}, {"0076", "47", "2"}, {"0077", "48", "2"},
    {"0078", "50", "2"}, {"0079", "51", "2"}, {"0080", "52", "2"}, {"0081", "40", "3"},
};

FileNumber partOne(const std::string& sit) { return {sit.substr(0, 2), "1"}; }

FileNumber partTwo(const std::string& sit) {
  for (const Situation& s : kPartTwo)
    if (sit == s.sit) return {s.nn, s.d};
  return {sit.size() < 2 ? sit : sit.substr(sit.size() - 2), "2"};
}

const std::vector<FileStep>& fileSteps() {
  static const std::vector<FileStep> all = {
      {"editare40", "codtit", "codt", partOne},
      {"editare73", "codfisc", "codfisc", partTwo},
  };
  return all;
}

// A letter or a digit stays; anything else of the register or the definitions becomes "_".
std::string safe(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  return out;
}

// One file's run: the rows of one situation and one block code.
struct Stretch {
  std::string key;   // the tag's key of its rows
  std::string file;  // the print file it goes to
  std::string cap;   // the page layout number of its last row
};

std::vector<Stretch> stretches(tb::Table& l50, const FileStep& f) {
  std::vector<Stretch> out;
  const int code = l50.field(f.code), sit = l50.field("sit"), cap = l50.field("cap");
  for (l50.goTop(); !l50.eof(); l50.skip(1)) {
    std::string key = l50.str(code) + l50.str(sit);
    if (out.empty() || out.back().key != key) out.push_back({key, printFileName(f, l50.str(code), l50.str(sit)), {}});
    out.back().cap = l50.str(cap);
  }
  return out;
}

}  // namespace

std::string printFileName(const FileStep& f, const std::string& code, const std::string& sit) {
  std::string holder;
  for (size_t i = 1; i < code.size() && i <= 10; ++i)
    if (code[i] != ' ') holder += code[i];
  FileNumber n = f.number(sit);
  return kPrefix + safe(holder) + "_" + safe(n.nn) + "_" + safe(n.d);
}

const FileStep* fileStep(const std::string& name) {
  for (const FileStep& f : fileSteps())
    if (name == f.name) return &f;
  return nullptr;
}

void writePrintFiles(Run& run, const FileStep& f) {
  // The first module of the bar clears `varer` as it starts: set now, it did not complete, and
  // `l50` may hold another run's rows.
  if (run.varer != 0) return;
  HandlerScope scope(run, erori, f.name);
  Step s(run);
  tb::Table l50;
  std::vector<Stretch> parts;
  std::map<std::string, std::unique_ptr<report::Report>> layouts;  // by `cap`
  // Read alone, as every working table: no other run changes it between the files, and a
  // table of this workstation alone is read without re-reading each row.
  bool ok = s.open("l50", std::string("use l50 exclusive order ") + f.tag, [&] {
    l50 = tb::Table::open(run.local("l50"), {tb::Access::Exclusive, true});
    l50.setOrder(f.tag);
  });
  if (ok) ok = s.run("l50", "scan l50", [&] { parts = stretches(l50, f); });
  // Every layout is loaded before the first file is written, so a missing one writes none.
  if (ok)
    ok = s.run("l50", "report form CAP", [&] {
      for (const Stretch& p : parts)
        if (!layouts.count(p.cap))
          layouts.emplace(p.cap, std::make_unique<report::Report>(report::loadLayout(run.dataDir(), "CAP" + p.cap), l50));
    });
  // A file this run writes twice holds both runs, a form feed between them.
  std::vector<std::pair<std::string, std::string>> texts;  // file, text, in the order first written
  std::map<std::string, size_t> at;                        // file -> its place in `texts`
  const files::NameRules rules{"", reservedNames()};
  if (ok)
    ok = s.run("l50", "report form CAP to file", [&] {
      for (const Stretch& p : parts) {
        files::NameCheck name = files::checkName(p.file, rules);
        if (!name.ok) {
          screen::tell(*run.terminal, {name.message});
          continue;
        }
        std::string text = layouts.at(p.cap)->run({}, report::Scope::whileKey(p.key)).printerText();
        auto [it, fresh] = at.emplace(name.name, texts.size());
        if (fresh) texts.emplace_back(name.name, std::move(text));
        else texts[it->second].second += kFormFeed + text;
      }
    });
  layouts.clear();
  if (ok && !texts.empty()) s.run("", "report form to file a_*", [&] { files::writeTexts(run.workdir, texts); });
  if (l50.isOpen()) s.run("l50", "close", [&] { l50.close(); });
}

void registerForm40(Registry& r) {
  for (const PrintMember& m : firstModules()) r.add(m.name, [&m](Run& run) { print(run, m); });
  for (const FileStep& f : fileSteps()) r.add(f.name, [&f](Run& run) { writePrintFiles(run, f); });
}

}  // namespace kempa::output
