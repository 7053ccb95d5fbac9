#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace corvane::test {

// Collects the console lines written while it lives: standard output goes to a temporary file,
// which is copied back to the real standard output at the end, so nothing a failing test
// prints is lost.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // The lines written so far, without their line ends.
    QStringList lines() const;
    // How many of them are exactly `line`.
    qsizetype count(const QString& line) const;

private:
    QTemporaryFile m_file;
    int m_savedOutput = -1;
};

} // namespace corvane::test
