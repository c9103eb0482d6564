#include "platform/linux/atspiselection.h"

#include "services/accessibleselection.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace {

// Where Qt's bridge keeps its elements, and the name of its connection to the accessibility bus.
const QString bridgeConnection = QStringLiteral("a11y");
const QString elements = QStringLiteral("/org/a11y/atspi/accessible");
const QString elementPrefix = elements + QLatin1Char('/');
const QString rootPath = elementPrefix + QStringLiteral("root");
const QString nullPath = QStringLiteral("/org/a11y/atspi/null");

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString selectionInterface = QStringLiteral("org.a11y.atspi.Selection");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString dbusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

const QString selectionIntrospection = QStringLiteral(
    "  <interface name=\"org.a11y.atspi.Selection\">\n"
    "    <property access=\"read\" type=\"i\" name=\"NSelectedChildren\"/>\n"
    "    <method name=\"GetSelectedChild\">\n"
    "      <arg direction=\"in\" type=\"i\" name=\"selectedChildIndex\"/>\n"
    "      <arg direction=\"out\" type=\"(so)\"/>\n"
    "    </method>\n"
    "    <method name=\"SelectChild\">\n"
    "      <arg direction=\"in\" type=\"i\" name=\"childIndex\"/>\n"
    "      <arg direction=\"out\" type=\"b\"/>\n"
    "    </method>\n"
    "    <method name=\"DeselectSelectedChild\">\n"
    "      <arg direction=\"in\" type=\"i\" name=\"selectedChildIndex\"/>\n"
    "      <arg direction=\"out\" type=\"b\"/>\n"
    "    </method>\n"
    "    <method name=\"IsChildSelected\">\n"
    "      <arg direction=\"in\" type=\"i\" name=\"childIndex\"/>\n"
    "      <arg direction=\"out\" type=\"b\"/>\n"
    "    </method>\n"
    "    <method name=\"SelectAll\">\n"
    "      <arg direction=\"out\" type=\"b\"/>\n"
    "    </method>\n"
    "    <method name=\"ClearSelection\">\n"
    "      <arg direction=\"out\" type=\"b\"/>\n"
    "    </method>\n"
    "    <method name=\"DeselectChild\">\n"
    "      <arg direction=\"in\" type=\"i\" name=\"childIndex\"/>\n"
    "      <arg direction=\"out\" type=\"b\"/>\n"
    "    </method>\n"
    "  </interface>\n");

// An element as AT-SPI names it: the bus name of its program and its path.
struct ElementReference {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ElementReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ElementReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ElementReference)

namespace {

// The path the bridge gives `element`, as it names elements in its own answers.
QString pathOf(QAccessibleInterface *element)
{
    if (!element || !element->isValid())
        return nullPath;
    if (element->role() == QAccessible::Application)
        return rootPath;
    return elementPrefix + QString::number(QAccessible::uniqueId(element));
}

struct Answering {
    QAccessibleInterface *element = nullptr;
    AccessibleSelection *selection = nullptr;
};

// The element at `path`; none when the path names no element that still stands.
QAccessibleInterface *elementAt(const QString &path)
{
    if (!path.startsWith(elementPrefix))
        return nullptr;
    bool number = false;
    const QAccessible::Id id = QStringView(path).mid(elementPrefix.size()).toUInt(&number);
    if (!number)
        return nullptr;
    QAccessibleInterface *element = QAccessible::accessibleInterface(id);
    return element && element->isValid() ? element : nullptr;
}

// The element at `path` when it answers for its selection; none for every other path, which the
// bridge answers alone.
Answering answering(const QString &path)
{
    QAccessibleInterface *element = elementAt(path);
    auto *selection = dynamic_cast<AccessibleSelection *>(element);
    return selection ? Answering{element, selection} : Answering{};
}

// The run of text attributes at `offset` of the text at `path`, when the text has no attributes
// and tells an empty run for a character it holds, as Qt's own text fields do: the run is then the
// whole text. Orca joins the runs it is told and reads a line up to the end of the last one, so
// the empty runs cost the line its last character («Анна Петров»). None for every other text,
// which the bridge answers alone.
std::optional<std::pair<int, int>> wholeRun(const QString &path, int offset)
{
    QAccessibleInterface *element = elementAt(path);
    QAccessibleTextInterface *text = element ? element->textInterface() : nullptr;
    if (!text || offset < 0 || offset >= text->characterCount())
        return std::nullopt;
    int start = 0;
    int end = 0;
    if (!text->attributes(offset, &start, &end).isEmpty() || start != end)
        return std::nullopt;
    return std::pair{0, text->characterCount()};
}

// The interfaces the bridge names for `element`, by its own rules, and Selection.
QStringList interfacesOf(QAccessibleInterface *element)
{
    QStringList names{accessibleInterface};
    QObject *object = element->object();
    const QAccessible::Role role = element->role();
    if (!element->rect().isEmpty() || (object && object->isWidgetType()) || role == QAccessible::ListItem
        || role == QAccessible::Cell || role == QAccessible::TreeItem || role == QAccessible::Row)
        names << QStringLiteral("org.a11y.atspi.Component");
    if (role == QAccessible::Application)
        names << QStringLiteral("org.a11y.atspi.Application");
    if (element->actionInterface() || element->valueInterface())
        names << QStringLiteral("org.a11y.atspi.Action");
    names << selectionInterface;
    if (element->textInterface())
        names << QStringLiteral("org.a11y.atspi.Text");
    if (element->editableTextInterface())
        names << QStringLiteral("org.a11y.atspi.EditableText");
    if (element->valueInterface())
        names << QStringLiteral("org.a11y.atspi.Value");
    if (element->tableInterface())
        names << QStringLiteral("org.a11y.atspi.Table");
    return names;
}

// Stands where the bridge stood on its connection and hands it every call it does not answer.
class BridgeFront : public QDBusVirtualObject {
public:
    explicit BridgeFront(QDBusVirtualObject *bridge) : QDBusVirtualObject(bridge), m_bridge(bridge) {}

    QString introspect(const QString &path) const override
    {
        const QString own = m_bridge ? m_bridge->introspect(path) : QString();
        return answering(path).selection ? own + selectionIntrospection : own;
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString interface = message.interface();
        if (interface == textInterface
            && (message.member() == QLatin1String("GetAttributeRun")
                || message.member() == QLatin1String("GetAttributes"))) {
            if (const auto run = wholeRun(message.path(), message.arguments().value(0).toInt()))
                return reply(connection, message, QVariantList{QVariant::fromValue(QMap<QString, QString>()), run->first, run->second});
            return m_bridge && m_bridge->handleMessage(message, connection);
        }
        const bool ours = interface == selectionInterface
            || (interface == dbusProperties && message.arguments().value(0).toString() == selectionInterface)
            || (interface == accessibleInterface && message.member() == QLatin1String("GetInterfaces"));
        const Answering element = ours ? answering(message.path()) : Answering{};
        if (!element.selection)
            return m_bridge && m_bridge->handleMessage(message, connection);
        if (interface == accessibleInterface)
            return reply(connection, message, interfacesOf(element.element));
        if (interface == dbusProperties)
            return property(element, message, connection);
        return call(element, message, connection);
    }

private:
    static bool reply(const QDBusConnection &connection, const QDBusMessage &message, const QVariant &value)
    {
        connection.send(message.createReply(value));
        return true;
    }

    static bool reply(const QDBusConnection &connection, const QDBusMessage &message, const QVariantList &values)
    {
        connection.send(message.createReply(values));
        return true;
    }

    static bool property(const Answering &element, const QDBusMessage &message, const QDBusConnection &connection)
    {
        const int count = element.selection->selectedCount();
        if (message.member() == QLatin1String("GetAll"))
            return reply(connection, message, QVariantMap{{QStringLiteral("NSelectedChildren"), count}});
        if (message.member() == QLatin1String("Get")
            && message.arguments().value(1).toString() == QLatin1String("NSelectedChildren"))
            return reply(connection, message, QVariant::fromValue(QDBusVariant(count)));
        return false;
    }

    static bool call(const Answering &element, const QDBusMessage &message, const QDBusConnection &connection)
    {
        AccessibleSelection &selection = *element.selection;
        const QString member = message.member();
        const int index = message.arguments().value(0).toInt();
        if (member == QLatin1String("GetSelectedChild")) {
            const ElementReference child{connection.baseService(), QDBusObjectPath(pathOf(selection.selectedChild(index)))};
            return reply(connection, message, QVariant::fromValue(child));
        }
        if (member == QLatin1String("IsChildSelected"))
            return reply(connection, message, selection.isSelected(index));
        if (member == QLatin1String("SelectChild"))
            return reply(connection, message, selection.select(index));
        if (member == QLatin1String("DeselectChild"))
            return reply(connection, message, selection.unselect(index));
        if (member == QLatin1String("DeselectSelectedChild")) {
            QAccessibleInterface *child = selection.selectedChild(index);
            return reply(connection, message, child && selection.unselect(element.element->indexOfChild(child)));
        }
        if (member == QLatin1String("SelectAll"))
            return reply(connection, message, selection.selectAll());
        if (member == QLatin1String("ClearSelection"))
            return reply(connection, message, selection.clear());
        return false;
    }

    QPointer<QDBusVirtualObject> m_bridge;
};

// Puts the bridge's object behind a front, once the bridge has registered it.
void putFront()
{
    QDBusConnection bus(bridgeConnection);
    if (!bus.isConnected())
        return;
    QObject *standing = bus.objectRegisteredAt(elements);
    auto *bridge = qobject_cast<QDBusVirtualObject *>(standing);
    if (!bridge || dynamic_cast<BridgeFront *>(bridge))
        return;
    qDBusRegisterMetaType<ElementReference>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    bus.unregisterObject(elements);
    auto *made = new BridgeFront(bridge);
    if (!bus.registerVirtualObject(elements, made, QDBusConnection::SubPath)) {
        delete made;
        bus.registerVirtualObject(elements, bridge, QDBusConnection::SubPath);
    }
}

// The bridge registers its object right after it tells that it has become active; the front
// comes in the next turn of the event loop, before any call of a client reaches the bridge.
class Activation : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            QTimer::singleShot(0, QCoreApplication::instance(), putFront);
    }
};

} // namespace

namespace AtSpiSelection {

void install()
{
    static Activation activation;
    static const bool installed = (QAccessible::installActivationObserver(&activation), true);
    Q_UNUSED(installed);
    if (QAccessible::isActive())
        QTimer::singleShot(0, QCoreApplication::instance(), putFront);
}

bool isAnswering()
{
    QDBusConnection bus(bridgeConnection);
    return bus.isConnected() && dynamic_cast<BridgeFront *>(bus.objectRegisteredAt(elements));
}

} // namespace AtSpiSelection
