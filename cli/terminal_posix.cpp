/*
 * Asks POSIX isatty() whether standard input is an interactive terminal.
 */
#include "cli/terminal.h"

#include <cstdio>
#include <unistd.h>

namespace corvane::cli {

bool inputIsTerminal() {
    return isatty(fileno(stdin)) != 0;
}

} // namespace corvane::cli
