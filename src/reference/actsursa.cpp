// The funding-source maintainer: `nomsurse`, a two-digit code and a name of two lines.
#include "reference/frame_codename.h"
#include "reference/reference.h"

namespace kempa::reference {

void actsursa(Run& run) {
  CodeNameTable t;
  t.module = "actsursa";
  t.file = "nomsurse";
  t.alias = "noms";
  t.tag = "codsur";
  t.codeField = "codsur";
  t.nameField = "densursa";
  t.title = "NOMENCLATORUL SURSELOR";
  t.codeLabel = "Cod sursa     :";
  t.nameLabel = "Denumire sursa:";
  t.nameLines = 2;
  t.lineWidth = 50;
  runMaintainer(run, codeNameMaintainer(t));
}

}  // namespace kempa::reference
