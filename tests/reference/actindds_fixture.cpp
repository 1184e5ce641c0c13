#include "actindds_fixture.h"

#include <filesystem>

namespace kempa::reference::test {

Indicators::Indicators() {
  install::addIndicatorTables(cat_);
  make("nomtipi", cat_.find("nomtipi")->rows);
  make("nomsurse", cat_.find("nomsurse")->rows);
  make("nomform", cat_.find("nomform")->demo);
}

std::vector<install::Row> Indicators::ind(const std::string& type, const std::string& code,
                                          const std::string& form, const std::string& src,
                                          const std::string& parent, const std::string& texts,
                                          std::vector<std::string> lines) {
  if (lines.empty()) lines = {texts};
  std::vector<install::Row> out;
  int n = 0;
  for (const auto& l : lines) {
    out.push_back({type, code, form, src, parent, texts, l, std::to_string(++n), sortKey(type, code)});
  }
  return out;
}

void Indicators::makeNomind(const std::vector<std::vector<install::Row>>& indicators) {
  std::vector<install::Row> all;
  for (const auto& i : indicators) all.insert(all.end(), i.begin(), i.end());
  make("nomind", all);
}

void Indicators::installLayout(const std::string& name) {
  std::filesystem::copy_file(std::filesystem::path(KEMPA_SOURCE_DIR) / "src/install/layouts" / (name + ".lay"),
                             run_.dataDir() / (name + ".lay"),
                             std::filesystem::copy_options::overwrite_existing);
}

void Indicators::pick(int n) {
  if (n > 0) term_.press(key::Down, n);
  term_.press(key::Enter);
}

std::vector<std::string> Indicators::rowsOf(const std::string& type, const std::string& code) {
  std::vector<std::string> out;
  const std::string head = type + "|" + code + "|";
  for (const auto& r : rows("nomind")) {
    if (r.rfind(head, 0) == 0 || r.rfind("*" + head, 0) == 0) out.push_back(r);
  }
  return out;
}

}  // namespace kempa::reference::test
