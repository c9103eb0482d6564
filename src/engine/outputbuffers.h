#pragma once
// Reading a child's output without holding more of it than needed: the tail of an error output
// that may run to megabytes, and whole lines out of the chunks a pipe delivers.

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace Engine {

// The last lines of an output, held in at most `limit` bytes however much comes through.
class ErrorTail {
public:
    static constexpr qsizetype limit = 16384;
    static constexpr qsizetype keep = 8192;

    void append(const QByteArray &chunk);
    // The last `count` non-empty lines, decoded as UTF-8 (invalid bytes replaced), otherwise
    // as written (a carriage return or leading spaces stay).
    QStringList lastLines(qsizetype count) const;
    qsizetype heldBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

// Whole lines out of pipe chunks, without their "\n". A line longer than `longest` bytes is no
// line the application reads (progress lines and tool messages are short): it is dropped whole
// rather than held.
class LineBuffer {
public:
    explicit LineBuffer(qsizetype longest = 65536) : m_longest(longest) {}

    QList<QByteArray> append(const QByteArray &chunk);
    // What is left after the writer closed: the last line when it had no "\n".
    std::optional<QByteArray> finish();

private:
    qsizetype m_longest;
    QByteArray m_partial;
    bool m_dropping = false;
};

} // namespace Engine
