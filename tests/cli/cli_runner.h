/*
 * Runs corvane-cli as a child process, one per call, and hands back its exit code and output; two
 * calls share state by naming the same home folder.
 */
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace corvane::test {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs corvane-cli with `home` as its documents folder and secret store, feeding `input`.
inline CliRun runCli(const QString& home, const QStringList& arguments,
                     const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(CORVANE_CLI), QStringList{"--home", home} + arguments);
    process.write(input);
    // A child that reads its input to the end would wait forever without this.
    process.closeWriteChannel();
    if (!process.waitForFinished(30'000))
        qFatal("corvane-cli did not finish");
    // A crash is reported as -1, so it cannot pass for an exit code of 0, 1 or 2.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

inline const QString abandonPhrase =
    QStringLiteral("abandon abandon abandon abandon abandon abandon "
                   "abandon abandon abandon abandon abandon about");

} // namespace corvane::test
