// Carrying a modified indicator into the combined indicators that hold it: which combinations
// carry a modified group, title, article, alineat or type-26 form row, and what their rows
// become. The rewrite on the table itself is `modgeni` (in the indicator maintainer).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/table.h"
#include "reference/actindds_rules.h"

namespace kempa::reference {

// A combined type that carries a modified type, and where the modified code sits in it.
struct Carrier {
  std::string_view combinedType;
  std::size_t pos;  // 0-based start of the modified code in the combined code
};

// The combined types a modification of `modifiedType` rewrites (none for the other types).
std::vector<Carrier> carriersOf(std::string_view modifiedType);

// Whether the combination `combType`/`combCode` carries the indicator `modType`/`m`: for 04 to
// 07 the code holds `m` at its place; for 26 characters 5-9 equal those of `m`.
bool carries(std::string_view modType, std::string_view m, std::string_view combType,
             std::string_view combCode);

// The combination as it is rewritten from the modified indicator: type, code and source kept;
// form, short text and lines of the modified one; the parent and sort key of its type.
Indicator rewritten(const Indicator& modified, const Indicator& combination);

// The notice that ends the rewrite of a modified type; empty when none is shown.
std::string modgeniEndNotice(std::string_view modifiedType);

// -- On the table

// The combinations in `t` that carry `modified`, in key order (rows marked deleted left out).
std::vector<Indicator> carriersIn(table::Table& t, const Indicator& modified);

// Rewrites every combination in `t` that carries `modified` (the table held for this
// workstation alone): its new rows are appended and its old ones marked deleted; the caller
// purges. `before`, when given, is called with each combination just before it is rewritten.
// Returns the number of combinations rewritten.
int rewriteCarriers(table::Table& t, const Indicator& modified,
                    const std::function<void(const Indicator&)>& before = {});

}  // namespace kempa::reference
