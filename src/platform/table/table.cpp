#include "platform/table/table.h"
