#include "bench_support.h"
#include "benchmarks.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// Coroutines resume through the event loop, so an application object must exist first.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    corvane::bench::registerCardListBenchmarks();
    corvane::bench::registerAttachmentBenchmarks();
    corvane::bench::registerPeerInsertBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    corvane::bench::releaseFixtures();
    return 0;
}
