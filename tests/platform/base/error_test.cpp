// The causes a failed call on a file is told by, in Romanian.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/base/error.h"

namespace kempa {
namespace {

TEST(SystemCause, NamesWhatTheSystemSaid) {
  const struct {
    int errnum;
    bool writing;
    const char* cause;
  } cases[] = {
      {EACCES, true, "fara drept de scriere"},
      {EACCES, false, "fara drept de citire"},
      {EPERM, true, "fara drept de scriere"},
      {EROFS, true, "disc numai pentru citire"},
      {ENOENT, false, "fisier inexistent"},
      {ETXTBSY, true, "fisier folosit de alt program"},
      {ENOSPC, true, "disc plin"},
      {EISDIR, true, "este un director"},
      {EXDEV, true, "eroare de sistem 18"},
  };
  for (const auto& c : cases) EXPECT_EQ(systemCause(c.errnum, c.writing), c.cause) << c.errnum;
}

}  // namespace
}  // namespace kempa
