#pragma once

namespace corvane::windows {

// A GUI program has no console of its own. Started from a console, it attaches to that one;
// started under a debugger without one, it opens its own. The standard output and error
// streams that have no destination of their own are then reopened on the console. True when
// a console is attached.
bool attachConsole();

} // namespace corvane::windows
