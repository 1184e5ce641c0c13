// Small tables for the report tests: four print rows of two situations and a register of two
// holders, made afresh in a temporary directory for each test.
#pragma once

#include <gtest/gtest.h>

#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::test {

class ReportTables : public ::testing::Test {
 protected:
  // sit, codi, texti, textt (memo), suma01..03, codsect, codord, codt; tag sitcod = sit+codi.
  table::Table& rows();
  // codsect, codord, texts, nrang; tag cheie1 = codsect+codord.
  table::Table& holders();

  TempDir dir_;
  table::Table rows_;
  table::Table holders_;
};

}  // namespace kempa::test
