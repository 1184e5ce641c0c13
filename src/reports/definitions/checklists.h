// The header and page layouts `anc` (main bar K) and the check lists: the choice screen `ecr`
// (main bar P) and the twins `listl` (a batch of the working directory) and `liste` (the
// central base), which show one input form's amounts for the marked columns, holders and
// chapters in a grid and write them to a listing.
#pragma once

namespace kempa {
struct Run;
class Registry;
}  // namespace kempa

namespace kempa::definitions {

void anc(Run& run);    // lists the ANT and CAP layouts; the administrator designs them
void ecr(Run& run);    // "Afisare situatii selective": runs listl or liste
void listl(Run& run);  // check lists on a batch
void liste(Run& run);  // check lists on the central base

// Adds the four modules above to `r` under their names.
void registerChecklists(Registry& r);

}  // namespace kempa::definitions
