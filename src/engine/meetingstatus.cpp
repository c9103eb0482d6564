#include "engine/meetingstatus.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeetingStatus", text);
}

struct Row {
    QStringList keywords;
    const char *message;
};

// Tried in order, so a text naming both a missing file and ffmpeg is about the file, and one
// naming both the speaker model and a time-out is about the model.
const QList<Row> &rows()
{
    static const QList<Row> table = {
        {{QStringLiteral("talvoren cloud 5"), QStringLiteral("upstream_error")},
         "Сервис распознавания не ответил — повтори чуть позже"},
        {{QStringLiteral("401"), QStringLiteral("incorrect api key"), QStringLiteral("invalid api key"),
          QStringLiteral("authenticationerror")},
         "Сервис резюме не принял ключ — проверь его в настройках"},
        {{QStringLiteral("402"), QStringLiteral("insufficient_quota"), QStringLiteral("insufficient credits"),
          QStringLiteral("payment required")},
         "У сервиса резюме кончились деньги на счёте"},
        {{QStringLiteral("429"), QStringLiteral("rate limit"), QStringLiteral("ratelimit")},
         "Сервис резюме перегружен — повтори чуть позже"},
        {{QStringLiteral("gated"), QStringLiteral("pyannote"), QStringLiteral("huggingface"),
          QStringLiteral("hf_token")},
         "Нет доступа к модели спикеров — проверь Hugging Face в настройках"},
        {{QStringLiteral("connection"), QStringLiteral("timed out"), QStringLiteral("timeout"),
          QStringLiteral("name resolution"), QStringLiteral("network is unreachable")},
         "Нет связи с интернетом — повтори, когда появится"},
        {{QStringLiteral("no space left")}, "На диске кончилось место"},
        {{QStringLiteral("memoryerror"), QStringLiteral("out of memory"), QStringLiteral("killed")},
         "Не хватило памяти — закрой тяжёлые приложения и повтори"},
        {{QStringLiteral("no such file"), QStringLiteral("filenotfounderror"), QStringLiteral("doesn\u2019t exist"),
          QStringLiteral("does not exist")},
         "Не нашёл файл записи — его переместили или удалили?"},
        {{QStringLiteral("ffmpeg"), QStringLiteral("invalid data found")},
         "Не получилось прочитать запись — файл повреждён или формат не тот"},
    };
    return table;
}

} // namespace

namespace MeetingStatus {

const QHash<QString, QString> &stages()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("audio"), tr("Готовлю звук…")},
        {QStringLiteral("asr"), tr("Распознаю речь…")},
        {QStringLiteral("align"), tr("Выравниваю по времени…")},
        {QStringLiteral("diarize"), tr("Ищу, кто говорит…")},
        {QStringLiteral("summary"), tr("Пишу резюме…")},
    };
    return table;
}

QString explain(const QString &failure)
{
    const QString lower = failure.toLower();
    for (const Row &row : rows()) {
        for (const QString &keyword : row.keywords)
            if (lower.contains(keyword))
                return tr(row.message);
    }
    // A leading exception type ("openai.APIError: ", "Error: ") says nothing to the user.
    static const QRegularExpression prefix(QStringLiteral("^[\\w.]*(Error|Exception): *"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return QString(failure).remove(prefix);
}

} // namespace MeetingStatus
