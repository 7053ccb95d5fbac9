#pragma once

namespace corvane::cli {

// True when standard input is a terminal, where a question can be asked and answered.
bool inputIsTerminal();

} // namespace corvane::cli
