// The executable kempa.
#include <iostream>
#include <string>
#include <vector>

#include "shell/options.h"
#include "shell/start.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int rc = kempa::shell::runOptions(args, std::cin, std::cout, std::cerr);
  if (rc >= 0) return rc;
  return kempa::shell::start();
}
