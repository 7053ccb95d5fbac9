#pragma once

namespace corvane::windows {

// COM as a single-threaded apartment on the calling thread. True when it succeeded (also when
// the thread was one already); each success is balanced by one `leaveComApartment`.
bool enterSingleThreadedApartment();
void leaveComApartment();

} // namespace corvane::windows
