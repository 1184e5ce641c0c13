// The reference-table maintainers of the forms, their columns, the funding sources, the
// indicator types, the working variants and their detail modes. Each is a module started by
// name from the submenu "NOMENCLATOARE"; it takes the run and returns to the submenu.
#pragma once

namespace kempa {
struct Run;
class Registry;
}  // namespace kempa

namespace kempa::reference {

void actsursa(Run& run);  // funding sources `nomsurse`
void actfrm(Run& run);    // forms `nomform` (deleting a form deletes its columns)
void actcolds(Run& run);  // columns of the forms `nomcol`
void acttipi(Run& run);   // indicator types `nomtipi`
void actvar(Run& run);    // working variants `variante`
void actdet(Run& run);    // detail modes `nomdet`

// Adds the six modules above to `r` under their names.
void registerReference(Registry& r);

}  // namespace kempa::reference
