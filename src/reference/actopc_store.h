// Reading and writing the units of `nomopc` on an open table: one unit is the run of rows of
// one sector and holder code, one row per long-name line, each repeating the key and the short
// fields.
#pragma once

#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa::reference {

struct Unit {
  std::string tipunt;   // "1" sector total, "3" budget holder
  std::string codsect;  // one digit
  std::string codord;   // the stored 10 characters (blanks for a sector total)
  std::string codclas;  // the stored 4 characters
  std::string texts;    // without trailing blanks
  std::vector<std::string> lines;  // long-name lines, without trailing blanks
};

// Reads the unit of the current row and of the rows that follow it in the current order with
// the same sector and holder code; leaves the pointer after them. `recnos`, when given,
// receives their record numbers.
Unit readUnit(table::Table& t, std::vector<long>* recnos = nullptr);

// Appends one row per line of `u` (nothing when it has no line).
void appendUnit(table::Table& t, const Unit& u);

// The long-name edit in one step: the rows of `u` are appended first, then the rows `old` are
// marked deleted; the caller purges.
void replaceUnit(table::Table& t, const std::vector<long>& old, const Unit& u);

}  // namespace kempa::reference
