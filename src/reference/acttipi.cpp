// The indicator-type maintainer: `nomtipi`, a two-digit type and its name.
#include "reference/frame_codename.h"
#include "reference/reference.h"

namespace kempa::reference {

void acttipi(Run& run) {
  CodeNameTable t;
  t.module = "acttipi";
  t.file = "nomtipi";
  t.alias = "nomti";
  t.tag = "tipind";
  t.codeField = "tipind";
  t.nameField = "dentip";
  t.title = "NOMENCLATORUL TIPURILOR DE INDICATORI";
  t.codeLabel = "Cod tip indicator :";
  t.nameLabel = "Denumire tip      :";
  t.nameLines = 1;
  t.lineWidth = 30;
  runMaintainer(run, codeNameMaintainer(t));
}

}  // namespace kempa::reference
