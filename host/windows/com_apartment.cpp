#include "host/windows/com_apartment.h"

#include <windows.h>
// Declared in terms of windows.h.
#include <objbase.h>

namespace corvane::windows {

bool enterSingleThreadedApartment() {
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void leaveComApartment() {
    CoUninitialize();
}

} // namespace corvane::windows
