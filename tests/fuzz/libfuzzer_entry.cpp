// The libFuzzer program of one target; CMake names it in CORVANE_FUZZ_NAME.
#include "tests/fuzz/fuzz_target.h"

#include <QCoreApplication>

#define CORVANE_FUZZ_CONCAT(a, b) a##b
#define CORVANE_FUZZ_FUNCTION(name) CORVANE_FUZZ_CONCAT(run_, name)

namespace corvane::fuzz {
void CORVANE_FUZZ_FUNCTION(CORVANE_FUZZ_NAME)(Bytes data);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Some readers use Qt's text codecs and containers, which want an application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::fuzz::CORVANE_FUZZ_FUNCTION(CORVANE_FUZZ_NAME)({data, size});
    return 0;
}
