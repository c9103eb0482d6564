/*
 * Holds one global shortcut through the desktop portal and emits pressed() when it is activated.
 * grab() drops the earlier hold, checks that the portal has the interface, creates a session and
 * binds the shortcut to it, each step starting from the answer to the one before. request() pairs
 * a portal call with a ResponseListener, since the real result comes later as a signal. release()
 * raises m_generation, which steps still under way compare with their own copy to learn that they
 * are no longer wanted.
 */
#include "platform/linux/portalglobalshortcuts.h"

#include "platform/linux/dbuscall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPointer>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The portal's code for a request that ended in another way than success or cancellation.
constexpr uint otherFailure = 2;

// One shortcut as BindShortcuts takes it: (id, {description, preferred_trigger}).
struct Shortcut {
    QString id;
    QVariantMap properties;
};

// Together with the reading operator this lets Qt register the type for D-Bus. The order of the
// fields here is the order on the wire, so both operators must keep it.
QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Object paths and handles come as either type, depending on the portal's version.
QString handleText(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // A variant may wrap the handle, so it is unwrapped until a path or a plain string is left.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return handleText(value.value<QDBusVariant>().variant());
    return value.toString();
}

// Hears the Response of one portal request, once, and then goes.
class ResponseListener : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(uint code, const QVariantMap &results)>;

    ResponseListener(QDBusConnection bus, QString path, Answer answer, QObject *parent)
        : QObject(parent), m_bus(std::move(bus)), m_path(std::move(path)), m_answer(std::move(answer))
    {
        m_bus.connect(PortalGlobalShortcuts::service, m_path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(onResponse(QDBusMessage)));
    }

    ~ResponseListener() override
    {
        m_bus.disconnect(PortalGlobalShortcuts::service, m_path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(QDBusMessage)));
    }

    void answer(uint code, const QVariantMap &results)
    {
        // The callback is taken out before it runs, so a second answer, from a late signal or a
        // failed call, does nothing. Running it from a local also keeps it alive should it destroy
        // this listener's parent, and the listener with it.
        if (!m_answer)
            return;
        const Answer answer = std::move(m_answer);
        m_answer = nullptr;
        deleteLater();
        answer(code, results);
    }

public Q_SLOTS:
    void onResponse(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2) {
            answer(otherFailure, {});
            return;
        }
        QVariantMap results;
        const QVariant second = arguments.at(1);
        // Qt leaves a map inside a received message as an unread QDBusArgument, for which toMap()
        // would give an empty map; it has to be streamed out.
        if (second.userType() == qMetaTypeId<QDBusArgument>())
            second.value<QDBusArgument>() >> results;
        else
            results = second.toMap();
        answer(arguments.at(0).toUInt(), results);
    }

private:
    QDBusConnection m_bus;
    QString m_path;
    Answer m_answer;
};

} // namespace

Q_DECLARE_METATYPE(Shortcut)

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, std::chrono::milliseconds timeout, QObject *parent)
    : GlobalHotKeys(parent), m_bus(std::move(bus)), m_timeout(int(timeout.count()))
{
    // bind() sends a list of shortcuts, so both the element and the list type must be known to Qt
    // before the first call.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    if (m_bus.isConnected())
        m_bus.connect(service, path, interface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    // Outdates the steps under way before the listeners are answered. They are answered here
    // rather than left to the QObject destructor, because their callbacks may still call
    // closeSession(), which needs m_bus and m_timeout alive.
    release();
    // Every grab answers once, also one still waiting for the portal.
    for (ResponseListener *listener : findChildren<ResponseListener *>(Qt::FindDirectChildrenOnly))
        listener->answer(otherFailure, {});
}

QString PortalGlobalShortcuts::trigger(RecordShortcut shortcut)
{
    switch (shortcut) {
    case RecordShortcut::ControlOptionCommandR: return QStringLiteral("CTRL+ALT+LOGO+r");
    case RecordShortcut::ControlOptionR: return QStringLiteral("CTRL+ALT+r");
    case RecordShortcut::OptionShiftR: return QStringLiteral("ALT+SHIFT+r");
    case RecordShortcut::Off: break;
    }
    return {};
}

void PortalGlobalShortcuts::grab(RecordShortcut shortcut, Done done)
{
    // Done before any check, so a grab that fails, or one for Off, still gives up the earlier
    // shortcut.
    release();
    const quint64 generation = m_generation;
    // Here done runs before grab() returns. It gets -1 when nothing was asked of the portal or the
    // version query failed, 0 when the shortcut is bound, and a positive code when a later step
    // failed.
    if (!m_bus.isConnected() || shortcut == RecordShortcut::Off) {
        done(-1);
        return;
    }
    // A portal without the interface has no "version" property for it.
    QDBusMessage ask = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    ask << interface << QStringLiteral("version");
    callAsync(m_bus, ask, m_timeout, this, [this, generation, shortcut, done](const QDBusPendingCall &finished) {
        if (finished.isError()) {
            done(-1);
            return;
        }
        createSession(generation, shortcut, done);
    });
}

void PortalGlobalShortcuts::createSession(quint64 generation, RecordShortcut shortcut, Done done)
{
    // No session exists yet, so there is nothing to close.
    if (generation != m_generation) {
        done(int(otherFailure));
        return;
    }
    QVariantMap options;
    // Sessions and requests draw on one counter, so tokens do not repeat: from 0, this session
    // takes 1, its CreateSession request 2 and the BindShortcuts request 3.
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("talvoren_session_%1").arg(++m_tokens));
    request(QStringLiteral("CreateSession"), {options}, 0,
            [this, generation, shortcut, done](uint code, const QVariantMap &results) {
                if (code != 0) {
                    done(int(code));
                    return;
                }
                const QString session = handleText(results.value(QStringLiteral("session_handle")));
                if (session.isEmpty()) {
                    done(int(otherFailure));
                    return;
                }
                // Let go of meanwhile: the session is not wanted any more.
                if (generation != m_generation) {
                    closeSession(session);
                    done(int(otherFailure));
                    return;
                }
                bind(generation, session, shortcut, done);
            });
}

void PortalGlobalShortcuts::bind(quint64 generation, const QString &session, RecordShortcut shortcut, Done done)
{
    Shortcut record{shortcutId,
                    {{QStringLiteral("description"), QStringLiteral("Начать или остановить запись")},
                     {QStringLiteral("preferred_trigger"), trigger(shortcut)}}};
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(session)),
                                 QVariant::fromValue(QList<Shortcut>{record}), QString(), QVariantMap()};
    // 3 is the index of the options map in arguments, where request() adds its token.
    request(QStringLiteral("BindShortcuts"), arguments, 3, [this, generation, session, done](uint code, const QVariantMap &) {
        // m_session is not set until binding succeeds, so release() cannot close a session that is
        // still being bound; an unwanted or refused one has to be closed here.
        if (code != 0 || generation != m_generation) {
            closeSession(session);
            done(code != 0 ? int(code) : int(otherFailure));
            return;
        }
        // Overwrites no open session: grab() emptied m_session, and a later grab would have
        // changed the generation.
        m_session = session;
        done(0);
    });
}

void PortalGlobalShortcuts::request(const QString &method, QVariantList arguments, int options, Answer answer)
{
    // The request's object path follows from our token, so the answer is listened for before
    // the call goes out and cannot slip past.
    const QString token = QStringLiteral("talvoren_%1").arg(++m_tokens);
    // The index must point at a map within arguments; the options already there are kept.
    QVariantMap map = arguments.at(options).toMap();
    map.insert(QStringLiteral("handle_token"), token);
    arguments[options] = map;
    auto *listener = new ResponseListener(m_bus, requestPath(token), std::move(answer), this);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    callAsync(m_bus, call, m_timeout, this,
              [listener = QPointer<ResponseListener>(listener)](const QDBusPendingCall &finished) {
                  // A successful reply only means that the request was taken, and the listener
                  // then waits for the Response without a time limit. The pointer is guarded
                  // because the Response may come before this reply, and the listener may be
                  // deleted by then.
                  if (finished.isError() && listener)
                      listener->answer(otherFailure, {});
              });
}

QString PortalGlobalShortcuts::requestPath(const QString &token) const
{
    // The portal builds the path from the caller's unique name without its colon and with dots as
    // underscores: ":1.42" and "talvoren_7" end in "request/1_42/talvoren_7".
    QString sender = m_bus.baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalGlobalShortcuts::closeSession(const QString &session)
{
    // The answer is not looked at, so closing neither waits nor reports a failure.
    m_bus.asyncCall(QDBusMessage::createMethodCall(service, session, sessionInterface, QStringLiteral("Close")), m_timeout);
}

void PortalGlobalShortcuts::release()
{
    // Raised even when no session is held, since a grab may be under way: one that started with 4
    // finds 5 and gives up.
    ++m_generation;
    if (m_session.isEmpty())
        return;
    closeSession(m_session);
    m_session.clear();
}

void PortalGlobalShortcuts::onActivated(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (m_session.isEmpty() || arguments.size() < 2)
        return;
    // The handle is compared as well as the id, so an activation that still arrives for an earlier
    // session is ignored.
    if (handleText(arguments.at(0)) == m_session && arguments.at(1).toString() == shortcutId)
        Q_EMIT pressed();
}

#include "portalglobalshortcuts.moc"
