#include "engine/outputbuffers.h"

#include <QString>

namespace Engine {

void ErrorTail::append(const QByteArray &chunk)
{
    m_buffer.append(chunk);
    if (m_buffer.size() > limit)
        m_buffer = m_buffer.right(keep);
}

QStringList ErrorTail::lastLines(qsizetype count) const
{
    const QStringList pieces = QString::fromUtf8(m_buffer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return pieces.mid(std::max<qsizetype>(0, pieces.size() - count));
}

QList<QByteArray> LineBuffer::append(const QByteArray &chunk)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < chunk.size()) {
        const qsizetype newline = chunk.indexOf('\n', from);
        if (newline < 0) {
            if (!m_dropping)
                m_partial.append(chunk.constData() + from, chunk.size() - from);
            break;
        }
        if (!m_dropping) {
            m_partial.append(chunk.constData() + from, newline - from);
            if (m_partial.size() <= m_longest)
                lines.append(m_partial);
        }
        m_partial.clear();
        m_dropping = false;
        from = newline + 1;
    }
    if (m_partial.size() > m_longest) {
        m_partial.clear();
        m_dropping = true;
    }
    return lines;
}

std::optional<QByteArray> LineBuffer::finish()
{
    const bool had = !m_dropping && !m_partial.isEmpty();
    QByteArray last = std::move(m_partial);
    m_partial.clear();
    m_dropping = false;
    if (!had)
        return std::nullopt;
    return last;
}

} // namespace Engine
