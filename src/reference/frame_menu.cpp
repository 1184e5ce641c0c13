#include "reference/frame_menu.h"

namespace kempa::reference {

namespace {
void addEdits(std::vector<MenuItem>& m, char deleteHot, bool adminEdits) {
  m.push_back(MenuItem::bar("-adaugare", 'a', step::kAdd, adminEdits));
  m.push_back(MenuItem::bar("-modificare", 'm', step::kModify, adminEdits));
  m.push_back(MenuItem::bar("-stergere", deleteHot, step::kDelete, adminEdits));
}

void addNavigation(std::vector<MenuItem>& m) {
  m.push_back(MenuItem::bar("-cautare", 'c', step::kSearch));
  m.push_back(MenuItem::bar("-precedentul", 'p', step::kPrevious));
  m.push_back(MenuItem::bar("-urmatorul", 'u', step::kNext));
}

MenuItem exitBar() { return MenuItem::bar(" Iesire", 'I', step::kExit); }
}  // namespace

std::vector<MenuItem> fullMenu(bool adminEdits) {
  std::vector<MenuItem> m;
  m.push_back(MenuItem::heading("ACTUALIZARE"));
  m.push_back(MenuItem::separator());
  addEdits(m, 'g', adminEdits);
  m.push_back(MenuItem::heading("AFISARE"));
  addNavigation(m);
  m.push_back(MenuItem::heading(" -Grup"));
  m.push_back(MenuItem::bar(" -text scurt", 'r', step::kGroupShort));
  m.push_back(MenuItem::bar(" -text lung", 'l', step::kGroupLong));
  m.push_back(MenuItem::heading(" -Integral"));
  m.push_back(MenuItem::bar(" -text scurt", 'x', step::kFullShort));
  m.push_back(MenuItem::bar(" -text lung", 'e', step::kFullLong));
  m.push_back(MenuItem::bar("-LISTARE-", 'S', step::kListing));
  m.push_back(exitBar());
  return m;
}

std::vector<MenuItem> shortMenu(bool navigation, bool adminEdits) {
  std::vector<MenuItem> m;
  m.push_back(MenuItem::heading(" ACTUALIZARE"));
  m.push_back(MenuItem::separator());
  addEdits(m, 't', adminEdits);
  m.push_back(MenuItem::heading(" AFISARE"));
  if (navigation) addNavigation(m);
  m.push_back(MenuItem::bar("-Integral", 'n', step::kIntegral));
  m.push_back(exitBar());
  return m;
}

std::vector<MenuItem> formMenu(bool adminEdits) {
  std::vector<MenuItem> m;
  m.push_back(MenuItem::heading("ACTUALIZARE"));
  m.push_back(MenuItem::separator());
  addEdits(m, 't', adminEdits);
  m.push_back(MenuItem::bar("-afisare", 'f', step::kView));
  m.push_back(exitBar());
  return m;
}

bool choosable(const MenuItem& item, const Run& run) {
  if (item.kind != MenuItem::Kind::bar) return false;
  if (!item.adminOnly) return true;
  return run.parol && *run.parol == Role::administrator;
}

}  // namespace kempa::reference
