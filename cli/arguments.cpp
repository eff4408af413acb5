// --help, --version and the refusal of anything else: plain writes to stdout
// and stderr, so that nothing here draws on the terminal or reaches the port.
#include "arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/citer.h"
#include "platform/programme.h"

#ifndef EEPROM9X46_VERSION
#error "EEPROM9X46_VERSION comes from the build: the version of the project"
#endif

namespace {

bool est(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

int repondre(const char* texte) {
    std::fputs(texte, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int e = errno;
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", programme::nom,
                     std::strerror(e));
        return 1;
    }
    return 0;
}

}  // namespace

int traiter_arguments(int argc, char** argv) {
    if (argc < 2) return -1;
    if (argc == 2 && est(argv[1], "--version")) return repondre("eeprom9x46 " EEPROM9X46_VERSION "\n");
    if (argc == 2 && est(argv[1], "--help")) {
        char aide[4096];
        std::snprintf(aide, sizeof aide,
                      "Usage: %s [--help | --version]\n"
                      "\n"
                      "%s"
                      "\n"
                      "Without an argument it opens its screen in this terminal, which must be\n"
                      "at least 80 x 25; the keys are listed on the screen. Q or Esc quits.\n"
                      "\n"
                      "  --help     print this help and exit\n"
                      "  --version  print the version and exit\n"
                      "\n"
                      "The manual: man %s\n",
                      programme::nom, programme::description, programme::nom);
        return repondre(aide);
    }
    // The first argument that is not a lone --help or --version.
    const char* refuse = est(argv[1], "--help") || est(argv[1], "--version") ? argv[2] : argv[1];
    // Quoted: a control byte would reach the terminal as part of a sequence.
    std::fprintf(stderr, "%s: unexpected argument '%s' (it takes only --help or --version)\n",
                 programme::nom, citer(refuse).c_str());
    return 2;
}
