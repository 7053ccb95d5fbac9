// Feeds every file under the given folders to one target, in a plain build: the corpus and the
// regressions that libFuzzer found stay tests without clang.
//   corvane_fuzz_replay TARGET FOLDER...
//   corvane_fuzz_replay --write-seeds TARGET FOLDER   (the target's seeds, named by content)
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_target_table.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

using namespace corvane::fuzz;

namespace {

int writeSeeds(const Target& target, const QString& folder) {
    if (!QDir().mkpath(folder))
        return 1;
    const Seeds seeds = target.seeds();
    for (const QByteArray& seed : seeds) {
        // Named by content, as libFuzzer names its corpus, so a rewrite adds no copies.
        QFile file(QDir(folder).filePath(
            QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex())));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), qPrintable(folder));
    return 0;
}

int replay(const Target& target, const QStringList& folders) {
    int inputs = 0;
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            // Named first, so that a crash's output says which file it was.
            std::fprintf(stderr, "%s\n", qPrintable(file.fileName()));
            target.run(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             std::size_t(bytes.size())));
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    // A target without a corpus would test nothing.
    return inputs > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool seeding =
        !arguments.isEmpty() && arguments.first() == QStringLiteral("--write-seeds");
    if (seeding)
        arguments.removeFirst();
    if (arguments.size() < 2 || (seeding && arguments.size() != 2)) {
        std::fprintf(stderr, "usage: corvane_fuzz_replay TARGET FOLDER...\n"
                             "       corvane_fuzz_replay --write-seeds TARGET FOLDER\n");
        return 2;
    }
    const Target target = findTarget(arguments.first().toStdString());
    if (!target.run) {
        std::fprintf(stderr, "unknown target %s\n", qPrintable(arguments.first()));
        return 2;
    }
    return seeding ? writeSeeds(target, arguments.at(1)) : replay(target, arguments.mid(1));
}
