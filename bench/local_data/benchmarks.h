/*
 * Declares the calls that register each benchmark group before the run.
 */
#pragma once

namespace corvane::bench {

void registerCardListBenchmarks();
void registerAttachmentBenchmarks();
void registerPeerInsertBenchmarks();

} // namespace corvane::bench
