/*
 * Measures the cost of sealing, opening, saving and reading a 50 MB attachment, and of saving one
 * small text card. The raw benchmarks call libsodium directly. The vault benchmarks run the same
 * plaintext through the vault's tasks and divide their mean by a raw reference taken in the same
 * run. The service benchmarks add a temporary database and folder. Apart from the raw and text
 * card runs, a stall meter watches the event loop meanwhile. Nothing runs until
 * registerAttachmentBenchmarks has added the functions to the benchmark library.
 */
#include "bench_support.h"
#include "benchmarks.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/crypto/random.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "services/card_service/corvane_card_service.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <sodium.h>
#include <vector>

namespace corvane::bench {

namespace {

// 52,428,800 bytes, the size both buffers and throughput figures are derived from.
constexpr qsizetype attachmentSize = 50 * 1024 * 1024;
const QString attachmentId = QStringLiteral("5a0e6c1d-7b2f-4e93-8d14-a6c3b9e2f701");

// The random plaintext is made on the first call and kept for the whole program, so later calls
// only return the reference. The first caller pays for the generation and should stay outside a
// timed loop.
const QByteArray& attachmentBytes() {
    static const QByteArray bytes = [] {
        QByteArray random(attachmentSize, Qt::Uninitialized);
        randomBytes(std::span(reinterpret_cast<std::uint8_t*>(random.data()),
                              static_cast<std::size_t>(random.size())));
        return random;
    }();
    return bytes;
}

// The same key and additional data the vault uses, so both sides do identical work.
struct RawSealing {
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
    QByteArray aad;

    RawSealing() {
        // Comes before anything else in the constructor, as libsodium has to be initialised before
        // its ciphers are used.
        ensureSodium();
        // Made here so that no timed loop pays for generating the bytes.
        attachmentBytes();
        // The vault is needed only for its id, which goes into the additional data together with
        // the attachment id.
        const CorvaneVault vault = makeVault();
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<std::uint8_t>(i * 11 + 3);
        // The nonce is drawn once per object and is not written into the box. A box can therefore
        // be opened only through the object that sealed it.
        randomBytes(nonce);
        aad = CorvaneCryptoCore::buildAttachmentAad(vault.vaultId(), attachmentId);
    }

    // `out` is not resized: it must already hold the plaintext size plus the authentication tag
    // (ABYTES). The return value is the number of bytes written.
    unsigned long long seal(const QByteArray& plain, std::vector<unsigned char>& out) const {
        unsigned long long length = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            out.data(), &length, reinterpret_cast<const unsigned char*>(plain.constData()),
            static_cast<unsigned long long>(plain.size()),
            reinterpret_cast<const unsigned char*>(aad.constData()),
            static_cast<unsigned long long>(aad.size()), nullptr, nonce.data(), key.data());
        return length;
    }

    // The whole vector is taken as the box, so it must have exactly the sealed length, and `out`
    // needs room for that length less the tag. False means that authentication failed, for
    // instance after a changed byte or with other additional data.
    bool open(const std::vector<unsigned char>& box, std::vector<unsigned char>& out) const {
        unsigned long long length = 0;
        return crypto_aead_xchacha20poly1305_ietf_decrypt(
                   out.data(), &length, nullptr, box.data(), box.size(),
                   reinterpret_cast<const unsigned char*>(aad.constData()),
                   static_cast<unsigned long long>(aad.size()), nonce.data(), key.data()) == 0;
    }
};

// Shared by rawSeal and the reference in vaultEncrypt, so both time the same work.
void rawSealOnce(const RawSealing& raw, std::vector<unsigned char>& out) {
    benchmark::DoNotOptimize(raw.seal(attachmentBytes(), out));
}

// Call it after the loop, when the iteration count is final. Five iterations give 262,144,000
// bytes.
void setThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * attachmentSize);
}

void rawSeal(benchmark::State& state) {
    const RawSealing raw;
    // Allocated and zero-filled before the loop, so the timings contain neither the allocation nor
    // the first touch of the memory.
    std::vector<unsigned char> out(attachmentSize + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    timeLoop(state, "raw_seal", [&] { rawSealOnce(raw, out); });
    setThroughput(state);
}

void rawOpen(benchmark::State& state) {
    const RawSealing raw;
    std::vector<unsigned char> box(attachmentSize + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    raw.seal(attachmentBytes(), box);
    std::vector<unsigned char> out(attachmentSize);
    bool opened = true;
    // The result accumulates over the iterations. After one failure the && skips further opens,
    // and the check below then reports the benchmark as failed instead of giving a figure.
    timeLoop(state, "raw_open", [&] { opened = opened && raw.open(box, out); });
    if (!opened)
        state.SkipWithError("raw open failed");
    setThroughput(state);
}

// Times `once` like timeLoop while a 1 ms timer watches the event loop; reports the longest
// gap between its ticks over all iterations.
void timeWithStallMeter(benchmark::State& state, const std::string& name,
                        const std::function<void()>& once) {
    StallMeter meter;
    double maxStall = 0;
    // The meter is started and stopped inside the timed call, so its small cost is part of the
    // time. Each iteration is metered separately and the largest stall is kept.
    timeLoop(state, name, [&] {
        meter.start();
        once();
        maxStall = std::max(maxStall, meter.stop());
    });
    state.counters["max_stall_ms"] = maxStall;
    setThroughput(state);
}

// Raw open into a new buffer per call, as any API that returns the plaintext must: separates
// the cost of first touching 50 MB of fresh memory from the cost of the wrapper.
void rawOpenFreshBuffer(benchmark::State& state) {
    const RawSealing raw;
    std::vector<unsigned char> box(attachmentSize + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    raw.seal(attachmentBytes(), box);
    bool opened = true;
    timeLoop(state, "raw_open_fresh", [&] {
        // The for_overwrite form leaves the memory uninitialised, so the decryption is the first
        // to write to it. Allocating and freeing the buffer both fall inside the timed call.
        const auto out = std::make_unique_for_overwrite<unsigned char[]>(attachmentSize);
        unsigned long long length = 0;
        opened = opened && crypto_aead_xchacha20poly1305_ietf_decrypt(
                               out.get(), &length, nullptr, box.data(), box.size(),
                               reinterpret_cast<const unsigned char*>(raw.aad.constData()),
                               static_cast<unsigned long long>(raw.aad.size()), raw.nonce.data(),
                               raw.key.data()) == 0;
    });
    if (!opened)
        state.SkipWithError("raw open failed");
    setThroughput(state);
}

void vaultEncrypt(benchmark::State& state) {
    const CorvaneVault vault = makeVault();
    const QByteArray& plain = attachmentBytes();
    // The plaintext was fetched before the loop, so its generation is not timed.
    timeWithStallMeter(state, "vault_encrypt", [&] {
        benchmark::DoNotOptimize(runTask(vault.encryptAttachment(attachmentId, plain)));
    });
    const RawSealing raw;
    std::vector<unsigned char> out(attachmentSize + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    const double reference = referenceMs("raw_seal", [&] { rawSealOnce(raw, out); });
    // A ratio of 1.5 means that the vault takes half as long again as the bare cipher. It reads
    // ms_mean, so the timed loop has to come first.
    state.counters["x_raw"] = state.counters["ms_mean"] / reference;
}

void vaultDecrypt(benchmark::State& state) {
    const CorvaneVault vault = makeVault();
    // Sealed once beforehand; the loop times only the opening.
    const QByteArray sealed = runTask(vault.encryptAttachment(attachmentId, attachmentBytes()));
    timeWithStallMeter(state, "vault_decrypt", [&] {
        benchmark::DoNotOptimize(runTask(vault.decryptAttachment(attachmentId, sealed)));
    });
    const RawSealing raw;
    std::vector<unsigned char> box(attachmentSize + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    raw.seal(attachmentBytes(), box);
    std::vector<unsigned char> out(attachmentSize);
    // This reference decrypts into a buffer that is already in memory, the cheapest case.
    const double reference =
        referenceMs("raw_open", [&] { benchmark::DoNotOptimize(raw.open(box, out)); });
    state.counters["x_raw"] = state.counters["ms_mean"] / reference;
    // The second reference allocates a new buffer per call, as the vault must to return its
    // plaintext. Comparing both ratios shows how much of the difference is due to fresh memory.
    const double fresh = referenceMs("raw_open_fresh", [&] {
        const auto plain = std::make_unique_for_overwrite<unsigned char[]>(attachmentSize);
        unsigned long long length = 0;
        benchmark::DoNotOptimize(crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.get(), &length, nullptr, box.data(), box.size(),
            reinterpret_cast<const unsigned char*>(raw.aad.constData()),
            static_cast<unsigned long long>(raw.aad.size()), raw.nonce.data(), raw.key.data()));
    });
    state.counters["x_raw_fresh"] = state.counters["ms_mean"] / fresh;
}

// Both stores share one database, and the files go to the folder of the same TempDatabase. Callers
// declare the storage before the service, so the folder outlives the service using it.
CorvaneCardService makeService(const TempDatabase& storage) {
    return CorvaneCardService(AttachmentStore(storage.database), CardStore(storage.database),
                              AttachmentStorage(storage.folder.path()), localDevice());
}

QList<CorvaneAttachmentInput> attachmentInput() {
    return {CorvaneAttachmentInput{QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"),
                                   attachmentBytes()}};
}

void saveCardWithAttachment(benchmark::State& state) {
    const TempDatabase storage;
    CorvaneCardService service = makeService(storage);
    const CorvaneVault vault = makeVault();
    // The input is built outside the loop. Each pass saves a further card with its own attachment,
    // so the storage grows during the run.
    const auto inputs = attachmentInput();
    timeWithStallMeter(state, "save_card_50mb", [&] {
        benchmark::DoNotOptimize(
            runTask(service.saveCard(vault, QStringLiteral("Scan"), QStringLiteral("A"), inputs)));
    });
}

// One small card: what a user waits for on "Save", mostly the commit reaching the disk.
void saveTextCard(benchmark::State& state) {
    const TempDatabase storage;
    CorvaneCardService service = makeService(storage);
    const CorvaneVault vault = makeVault();
    // Uses the plain timer, so neither a stall nor a throughput figure is reported for the small
    // card.
    timeLoop(state, "save_text_card", [&] {
        benchmark::DoNotOptimize(runTask(service.saveCard(
            vault, QStringLiteral("Groceries"), QStringLiteral("Groceries\nMilk, bread"), {})));
    });
}

void readAttachment(benchmark::State& state) {
    const TempDatabase storage;
    CorvaneCardService service = makeService(storage);
    const CorvaneVault vault = makeVault();
    // Saving is preparation here and is not timed. The service assigns the attachment id, so it is
    // taken from the returned card.
    const CorvaneCard card = runTask(
        service.saveCard(vault, QStringLiteral("Scan"), QStringLiteral("A"), attachmentInput()));
    const QString id = card.attachmentIds.constFirst();
    bool same = true;
    timeWithStallMeter(state, "read_attachment_50mb", [&] {
        const QByteArray bytes = runTask(service.readAttachment(id, vault));
        // Compares only the length, which costs next to nothing within the timed call; the content
        // is not checked.
        same = same && bytes.size() == attachmentSize;
    });
    if (!same)
        state.SkipWithError("attachment read back with a different size");
}

// The file half of readAttachment alone, to tell file reading from opening.
void storageRead(benchmark::State& state) {
    const TempDatabase storage;
    CorvaneCardService service = makeService(storage);
    const CorvaneVault vault = makeVault();
    const CorvaneCard card = runTask(
        service.saveCard(vault, QStringLiteral("Scan"), QStringLiteral("A"), attachmentInput()));
    // A second storage object on the same folder reads the file that the service wrote. The bytes
    // stay sealed, so the gap to read_attachment_50mb is roughly the cost of opening them.
    const AttachmentStorage files(storage.folder.path());
    const QString id = card.attachmentIds.constFirst();
    timeWithStallMeter(state, "storage_read_50mb",
                       [&] { benchmark::DoNotOptimize(runTask(files.read(id))); });
}

} // namespace

void registerAttachmentBenchmarks() {
    // Fixes the iteration count, which the library would otherwise choose itself. With manual time
    // the functions have to report the duration of each iteration.
    const auto add = [](const char* name, void (*run)(benchmark::State&), int iterations) {
        benchmark::RegisterBenchmark(name, run)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("attachment/raw_seal_50mb", rawSeal, 5);
    add("attachment/raw_open_50mb", rawOpen, 5);
    add("attachment/raw_open_fresh_buffer_50mb", rawOpenFreshBuffer, 5);
    add("attachment/vault_encrypt_50mb", vaultEncrypt, 5);
    add("attachment/vault_decrypt_50mb", vaultDecrypt, 5);
    add("attachment/save_card_50mb", saveCardWithAttachment, 3);
    add("attachment/read_attachment_50mb", readAttachment, 3);
    // A small save is short and depends on the disk, so it gets 50 iterations where the 50 MB runs
    // get 3 or 5.
    add("cards/save_text_card", saveTextCard, 50);
    add("attachment/storage_read_only_50mb", storageRead, 3);
}

} // namespace corvane::bench
