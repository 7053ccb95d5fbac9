/*
 * Redirects standard output at its file descriptor, so output that bypasses the C stream is caught
 * too, and restores it at the end. The stream is flushed before each switch and each reading, or
 * text still in its buffer would land on the wrong side or be missed.
 */
#include "tests/support/console_capture.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define CORVANE_DUP _dup
#define CORVANE_DUP2 _dup2
#define CORVANE_FILENO _fileno
#define CORVANE_CLOSE _close
#else
#include <unistd.h>
#define CORVANE_DUP dup
#define CORVANE_DUP2 dup2
#define CORVANE_FILENO fileno
#define CORVANE_CLOSE close
#endif

namespace corvane::test {

ConsoleCapture::ConsoleCapture() {
    if (!m_file.open())
        qFatal("ConsoleCapture: no temporary file");
    std::fflush(stdout);
    // Keeps the real output open, since the dup2 below closes the descriptor it replaces.
    m_savedOutput = CORVANE_DUP(CORVANE_FILENO(stdout));
    if (m_savedOutput < 0 ||
        CORVANE_DUP2(static_cast<int>(m_file.handle()), CORVANE_FILENO(stdout)) < 0)
        qFatal("ConsoleCapture: standard output cannot be redirected");
}

ConsoleCapture::~ConsoleCapture() {
    std::fflush(stdout);
    CORVANE_DUP2(m_savedOutput, CORVANE_FILENO(stdout));
    CORVANE_CLOSE(m_savedOutput);
    QFile copy(m_file.fileName());
    if (copy.open(QIODevice::ReadOnly)) {
        const QByteArray captured = copy.readAll();
        // Standard output is the real one again by now, so the captured text goes there and not
        // back into the file.
        std::fwrite(captured.constData(), 1, static_cast<std::size_t>(captured.size()), stdout);
        std::fflush(stdout);
    }
}

QStringList ConsoleCapture::lines() const {
    std::fflush(stdout);
    // Opened a second time for a read position of its own; m_file's handle shares its position
    // with standard output, and reading through it would move the place of the next write.
    QFile copy(m_file.fileName());
    if (!copy.open(QIODevice::ReadOnly))
        return {};
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped; blank lines in between
    // stay.
    QStringList result = QString::fromUtf8(copy.readAll()).split(u'\n');
    if (!result.isEmpty() && result.constLast().isEmpty())
        result.removeLast();
    return result;
}

qsizetype ConsoleCapture::count(const QString& line) const {
    return lines().count(line);
}

} // namespace corvane::test
