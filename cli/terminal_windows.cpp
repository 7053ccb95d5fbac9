/*
 * Asks the C runtime's _isatty() whether standard input is interactive.
 */
#include "cli/terminal.h"

#include <cstdio>
#include <io.h>

namespace corvane::cli {

bool inputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

} // namespace corvane::cli
