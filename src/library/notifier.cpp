#include "library/notifier.h"

#include "library/meeting.h"
#include "services/outsidetext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>

namespace {

Notifier *g_current = nullptr;

// The centre of a notifier given none: nothing may be shown.
class SilentCenter : public NotificationCenter {
public:
    void setCategories(const QList<NotificationCategory> &) override {}
    void requestAuthorization(Done done) override { done(false); }
    void add(const NotificationRequest &, Done done) override { done(false); }
};

// Labels are replaced as literal text, one after another in the map's own order, so that
// every place that shows names (body, copy text) agrees on the same result.
QString withNames(QString text, const QMap<QString, QString> &names)
{
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        text.replace(it.key(), it.value(), Qt::CaseSensitive);
    return text;
}

QString section(const QString &heading, const QStringList &items, const QMap<QString, QString> &names)
{
    QStringList lines{heading};
    for (const QString &item : items)
        lines << QStringLiteral("- ") + withNames(item, names);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

Notifier::Notifier(std::shared_ptr<NotificationCenter> center, QObject *parent)
    : QObject(parent), m_center(center ? std::move(center) : std::make_shared<SilentCenter>())
{
    m_center->setCategories(categories());
    connect(m_center.get(), &NotificationCenter::responded, this, &Notifier::respond);
    g_current = this;
}

Notifier::~Notifier()
{
    if (g_current == this)
        g_current = nullptr;
}

Notifier *Notifier::current()
{
    return g_current;
}

QList<NotificationCategory> Notifier::categories()
{
    return {{categoryIdentifier,
             {{openAction, tr("Открыть")}, {copyAction, tr("Скопировать резюме")}}}};
}

QString Notifier::clipboard(const Meeting &meeting)
{
    const QString title = meeting.title();
    const std::optional<Summary> &summary = meeting.summary();
    if (!summary)
        return title;
    const QMap<QString, QString> &names = meeting.meta().names;

    QStringList tasks;
    for (const Summary::ActionItem &task : summary->tasks) {
        QStringList parts{withNames(task.who, names), withNames(task.what, names)};
        if (task.due)
            parts << withNames(*task.due, names);
        tasks << parts.join(QStringLiteral(" — "));
    }

    QStringList blocks{title};
    const QList<std::pair<QString, QStringList>> sections{
        {QStringLiteral("Коротко"), summary->shortPoints},
        {QStringLiteral("Решения"), summary->decisions},
        {QStringLiteral("Задачи"), tasks},
    };
    for (const auto &[heading, items] : sections)
        if (!items.isEmpty())
            blocks << section(heading, items, names);
    return blocks.join(QStringLiteral("\n\n"));
}

NotificationRequest Notifier::content(const Meeting &meeting)
{
    NotificationRequest request;
    request.identifier = meeting.folder();
    // Outside texts: a notification server is no place for a title of a million characters.
    request.title = OutsideText::cut(meeting.title());
    request.userInfo.insert(meetingKey, meeting.folder());
    if (const std::optional<Summary> &summary = meeting.summary()) {
        request.subtitle = QStringLiteral("Резюме готово");
        request.body = summary->shortPoints.isEmpty()
            ? QString()
            : OutsideText::cut(withNames(summary->shortPoints.first(), meeting.meta().names));
        request.category = categoryIdentifier;
        request.userInfo.insert(copyKey, clipboard(meeting));
    } else {
        request.subtitle = QStringLiteral("Стенограмма готова");
        request.body = QStringLiteral("Резюме нет: в настройках не задан ключ");
    }
    return request;
}

QFuture<void> Notifier::summaryReady(Meeting *meeting)
{
    if (!g_current || !meeting) {
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    return g_current->announce(meeting);
}

QFuture<void> Notifier::announce(Meeting *meeting)
{
    // The centre's operations are copied, so the promise is shared; a promise dropped
    // unfinished (the centre went away mid-call) still finishes its future.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();

    QPointer<Meeting> subject(meeting);
    std::weak_ptr<NotificationCenter> centre = m_center;
    m_center->requestAuthorization([promise, subject, centre](bool granted) {
        const std::shared_ptr<NotificationCenter> c = centre.lock();
        if (!granted || !subject || !c) {
            promise->finish();
            return;
        }
        // The content is made only now, so that the copy text is the one of the moment of posting.
        c->add(content(*subject), [promise](bool) { promise->finish(); });
    });
    return future;
}

void Notifier::respond(const QMap<QString, QString> &userInfo, const QString &action)
{
    if (action == copyAction) {
        const auto copy = userInfo.constFind(copyKey);
        if (copy == userInfo.cend())
            return;
        auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!gui)
            return;
        QClipboard *board = gui->clipboard();
        board->clear();
        board->setText(*copy);
        return;
    }
    const auto folder = userInfo.constFind(meetingKey);
    if (folder == userInfo.cend())
        return;
    Q_EMIT openMeetingRequested(*folder);
}
