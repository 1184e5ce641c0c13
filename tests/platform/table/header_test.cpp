#include <gtest/gtest.h>

#include "platform/table/table.h"

TEST(TableHeader, Compiles) { SUCCEED(); }
