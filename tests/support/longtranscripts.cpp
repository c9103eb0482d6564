#include "longtranscripts.h"

#include <QFile>
#include <QStringList>

#include <functional>

namespace {

// Writes "[", every piece `piece(i)` gives for i from 0 to count - 1 joined by ",", and "]".
bool writeArray(const QString &path, int count, const std::function<QByteArray(int)> &piece)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk("[");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            chunk += ',';
        chunk += piece(i);
        if (chunk.size() > (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    chunk += ']';
    return file.write(chunk) == chunk.size();
}

} // namespace

namespace LongTranscripts {

bool writeMismatched(const QString &path)
{
    return writeArray(path, 2000, [](int s) {
        QByteArray words;
        for (int w = 0; w < 1000; ++w) {
            if (w > 0)
                words += ',';
            words += "{\"word\":\"w" + QByteArray::number(w) + "\",\"start\":" + QByteArray::number(s * 10 + w / 100)
                     + '}';
        }
        return "{\"start\":" + QByteArray::number(s * 10) + ",\"end\":" + QByteArray::number(s * 10 + 10)
               + ",\"text\":\"t\",\"words\":[" + words + "]}";
    });
}

bool writeTwoMillionWords(const QString &path)
{
    static const QList<QByteArray> vocabulary{"ok", "so", "we", "go", "it", "is", "on", "up", "ya", "no"};
    return writeArray(path, 10000, [](int s) {
        QByteArrayList text;
        QByteArray words;
        for (int w = 0; w < 200; ++w) {
            const QByteArray &said = vocabulary.at((s * 7 + w * 3) % vocabulary.size());
            text << said;
            if (w > 0)
                words += ',';
            words += "{\"word\":\"" + said + "\",\"start\":" + QByteArray::number(s);
            if (w % 10 == 0)
                words += ",\"end\":" + QByteArray::number(s + 1);
            words += '}';
        }
        return "{\"start\":" + QByteArray::number(s) + ",\"end\":" + QByteArray::number(s + 1) + ",\"text\":\""
               + text.join(' ') + "\",\"speaker\":\"SPEAKER_0" + QByteArray::number(s % 3) + "\",\"words\":[" + words
               + "]}";
    });
}

bool writeThreeHours(const QString &path)
{
    static const QStringList vocabulary{QStringLiteral("план"),    QStringLiteral("релиз"),  QStringLiteral("сроки"),
                                        QStringLiteral("бюджет"),  QStringLiteral("клиент"), QStringLiteral("задача"),
                                        QStringLiteral("встреча"), QStringLiteral("отчёт"),  QStringLiteral("да"),
                                        QStringLiteral("нет"),     QStringLiteral("хорошо"), QStringLiteral("давайте")};
    return writeArray(path, 2400, [](int s) {
        const double start = s * 4.5;
        QStringList text;
        QByteArray words;
        for (int w = 0; w < 12; ++w) {
            const QString &said = vocabulary.at((s * 5 + w * 7) % vocabulary.size());
            text << said;
            const double at = start + w * 0.35;
            if (w > 0)
                words += ',';
            words += "{\"word\":\" " + said.toUtf8() + "\",\"start\":" + QByteArray::number(at, 'f', 3)
                     + ",\"end\":" + QByteArray::number(at + 0.3, 'f', 3) + ",\"score\":0.912}";
        }
        return "{\"start\":" + QByteArray::number(start, 'f', 3) + ",\"end\":" + QByteArray::number(start + 4.3, 'f', 3)
               + ",\"text\":\" " + text.join(u' ').toUtf8() + ".\",\"speaker\":\"SPEAKER_0"
               + QByteArray::number((s / 3) % 2) + "\",\"words\":[" + words + "]}";
    });
}

bool writeUnspaced(const QString &path, Unspaced language)
{
    static const QStringList han{
        QStringLiteral("我们今天讨论项目的进度"), QStringLiteral("下一步计划需要确认预算"),
        QStringLiteral("时间表还要再看一下"),     QStringLiteral("客户希望下个月上线"),
        QStringLiteral("测试团队已经准备好了"),   QStringLiteral("销售增长比去年快"),
    };
    static const QStringList thai{
        QStringLiteral("สวัสดีครับวันนี้เราจะประชุมเรื่องงบประมาณ"), QStringLiteral("แผนงานของไตรมาสหน้าต้องชัดเจน"),
        QStringLiteral("ลูกค้าอยากได้ระบบใหม่เร็วที่สุด"),          QStringLiteral("ทีมออกแบบหน้าจอเสร็จแล้ว"),
        QStringLiteral("น้ำหนักของงานนี้มากกว่าที่คิด"),             QStringLiteral("เราต้องตรวจสอบอีกครั้ง"),
    };
    const QStringList &phrases = language == Unspaced::Chinese ? han : thai;
    // The phrase after phrase `i`, with the stop that ends it.
    const auto phrase = [&](qsizetype i) {
        const QString &said = phrases.at(i % phrases.size());
        if (language == Unspaced::Thai)
            return said;
        return said + QChar(i % 3 == 2 ? 0x3002 : 0xFF0C);
    };
    return writeArray(path, 401, [&](int s) {
        const double start = s * 18.0;
        QString text;
        if (s == longTurn) {
            text.reserve(300'000 + 64);
            // Its first words stand apart, so that whatever the words of the run after them
            // there are words to click at its top.
            if (language == Unspaced::Thai)
                text = QStringLiteral("วันนี้ เรา จะ ประชุม เรื่อง งบประมาณ และ แผนงาน ของ ไตรมาส หน้า ครับ ");
            for (qsizetype i = 0; text.size() < 300'000; ++i)
                text += phrase(i);
            text.truncate(300'000);
        } else {
            for (qsizetype i = s; text.size() < 80; ++i)
                text += phrase(i);
        }
        return "{\"start\":" + QByteArray::number(start, 'f', 3) + ",\"end\":" + QByteArray::number(start + 17, 'f', 3)
               + ",\"text\":\"" + text.toUtf8() + "\",\"speaker\":\"SPEAKER_0" + QByteArray::number(s % 2) + "\"}";
    });
}

} // namespace LongTranscripts
