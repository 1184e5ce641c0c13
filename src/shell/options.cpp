#include "shell/options.h"

#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "common/settings.h"
#include "install/installer.h"
#include "correlations/corel.h"
#include "platform/base/error.h"

namespace kempa::shell {
namespace fs = std::filesystem;

namespace {

constexpr const char* kHelp =
    "Utilizare: kempa [optiune]\n"
    "  (fara optiune)          porneste programul in directorul curent\n"
    "  --help                  afiseaza aceste optiuni\n"
    "  --set-code ROL          seteaza codul de acces al rolului, citit de la intrare fara ecou\n"
    "  --set-calesrv CALE      seteaza calea de retea (se termina cu '/')\n"
    "  --install LUCRU DATE    instaleaza tabelele in directorul de lucru si in cel de date\n"
    "                          (tabelele existente se pastreaza)\n"
    "  --install-demo DIR      instaleaza demonstratia: DIR lucru mono, DIR/retea/ date retea\n"
    "Roluri: administrator statements_office financial_execution_office general_user\n"
    "        operator_1 operator_2 operator_3 operator_4 restricted_operator\n"
    "Setarile se afla in kempa.toml din directorul curent sau in fisierul numit de KEMPA_SETTINGS.\n";

// Reads one line; when `in` is the terminal, echo is off while it is typed.
std::string readSecret(std::istream& in, std::ostream& out) {
  bool tty = (&in == &std::cin) && isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    out << "Cod de acces: " << std::flush;
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  std::getline(in, line);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    out << "\n";
  }
  return line;
}

// The settings of the working directory, or fresh ones when the file does not exist yet.
Settings loadOrNew(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return Settings{};
  return Settings::load(file);
}

}  // namespace

int runOptions(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& errs) {
  if (args.empty()) return -1;
  const std::string& opt = args[0];
  try {
    if (opt == "--help" || opt == "-h") {
      out << kHelp;
      return 0;
    }
    fs::path file = Settings::locate(fs::current_path());
    if (opt == "--set-code" && args.size() == 2) {
      auto role = roleFromKey(args[1]);
      if (!role) {
        errs << "Rol necunoscut '" << args[1] << "'\n" << kHelp;
        return 2;
      }
      Settings s = loadOrNew(file);
      s.setCode(*role, readSecret(in, out));
      s.save(file);
      out << "Cod de acces setat pentru " << args[1] << "\n";
      return 0;
    }
    if (opt == "--install" && args.size() == 3) {
      install::installTables(install::systemCatalogue(), args[1], args[2], false, out);
      return 0;
    }
    if (opt == "--install-demo" && args.size() == 2) {
      fs::path dir = fs::absolute(args[1]);
      fs::path net = dir / "retea";
      auto cat = install::systemCatalogue();
      install::installTables(cat, dir, dir, true, out);   // single-user: all in one directory
      install::installTables(cat, dir, net, true, out);   // network: shared tables under retea/
      correlations::installDemoCorrelations(dir, dir);
      correlations::installDemoCorrelations(dir, net);
      fs::path file = dir / kSettingsFile;
      Settings s = loadOrNew(file);
      if (s.calesrv().empty()) s.setCalesrv(net.string() + "/");
      s.save(file);
      return 0;
    }
    if (opt == "--set-calesrv" && args.size() == 2) {
      Settings s = loadOrNew(file);
      s.setCalesrv(args[1]);
      s.save(file);
      return 0;
    }
  } catch (const Error& e) {
    errs << e.message() << "\n";
    return 1;
  }
  errs << "Optiune necunoscuta '" << opt << "'\n" << kHelp;
  return 2;
}

}  // namespace kempa::shell
