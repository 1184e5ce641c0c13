#include "reference/frame_lists.h"

#include "common/guard.h"

namespace kempa::reference {

namespace {
std::string lineOf(const std::string& code, const std::string& dens) {
  return code + " " + dens.substr(0, std::min<size_t>(30, dens.size()));
}
}  // namespace

PickLines formLines(Frame& f, const std::string& alias) {
  PickLines p;
  table::Table& t = f.t(alias);
  Step s(f.run());
  s.run(f.use(alias).file, "scan", [&] {
    for (t.goTop(); !t.eof(); t.skip(1)) {
      p.codes.push_back(t.str("codform"));
      p.lines.push_back(lineOf(t.str("codform"), t.str("dens")));
    }
    t.goTop();
  });
  return p;
}

PickLines columnLines(Frame& f, const std::string& alias, const std::string& form) {
  PickLines p;
  table::Table& t = f.t(alias);
  Step s(f.run());
  s.run(f.use(alias).file, "seek " + form, [&] {
    t.seek(form, table::Match::Prefix);
    for (; !t.eof() && t.keyStartsWith(form); t.skip(1)) {
      p.codes.push_back(t.str("codcol"));
      p.lines.push_back(lineOf(t.str("codcol"), t.str("dens")));
    }
  });
  return p;
}

std::optional<std::string> pickCode(Frame& f, const std::string& title, const PickLines& p, int preset) {
  int i = f.pick(title, p.lines, preset);
  if (i == -1) return std::nullopt;
  if (i < 0) return std::string();
  return p.codes[static_cast<size_t>(i)];
}

}  // namespace kempa::reference
