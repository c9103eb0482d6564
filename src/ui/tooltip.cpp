#include "ui/tooltip.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

// What the watch gave a widget as its description last; a description that differs from it is
// the widget's own and stays.
constexpr char describedProperty[] = "talvorenToolTipDescription";

// A key with the modifiers held for it, or a key named alone that a reader would say in English
// or by its symbol. Arrows alone are left as written: in a text they point from one step to
// the next ("Настройки звука → Микрофон").
const QRegularExpression &keyPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"((?:(?:Ctrl|Control|Alt|Shift|Super|Meta)\+|[⇧⌥⌘⌃])+)"
        R"((?:F\d{1,2}\b|Return\b|Enter\b|Escape\b|Esc\b|Tab\b|Space\b|Backspace\b|Delete\b|Home\b|End\b)"
        R"(|[A-Za-z0-9](?![A-Za-z0-9])|[←→↑↓↩⌫\[\],.;/=\-]))"
        R"(|\b(?:Return|Enter|Escape|Esc|Backspace)\b|[↩⌫])"));
    return pattern;
}

QString word(const QString &key)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("Ctrl"), QStringLiteral("Контрол")},
        {QStringLiteral("Control"), QStringLiteral("Контрол")},
        {QStringLiteral("⌘"), QStringLiteral("Контрол")},
        {QStringLiteral("⌃"), QStringLiteral("Контрол")},
        {QStringLiteral("Alt"), QStringLiteral("Альт")},
        {QStringLiteral("⌥"), QStringLiteral("Альт")},
        {QStringLiteral("Shift"), QStringLiteral("Шифт")},
        {QStringLiteral("⇧"), QStringLiteral("Шифт")},
        {QStringLiteral("Super"), QStringLiteral("Супер")},
        {QStringLiteral("Meta"), QStringLiteral("Супер")},
        {QStringLiteral("Return"), QStringLiteral("Ввод")},
        {QStringLiteral("Enter"), QStringLiteral("Ввод")},
        {QStringLiteral("↩"), QStringLiteral("Ввод")},
        {QStringLiteral("Esc"), QStringLiteral("Эскейп")},
        {QStringLiteral("Escape"), QStringLiteral("Эскейп")},
        {QStringLiteral("Tab"), QStringLiteral("Таб")},
        {QStringLiteral("Space"), QStringLiteral("пробел")},
        {QStringLiteral("Backspace"), QStringLiteral("Бэкспейс")},
        {QStringLiteral("⌫"), QStringLiteral("Бэкспейс")},
        {QStringLiteral("Delete"), QStringLiteral("Делит")},
        {QStringLiteral("Home"), QStringLiteral("Хоум")},
        {QStringLiteral("End"), QStringLiteral("Энд")},
        {QStringLiteral("←"), QStringLiteral("стрелка влево")},
        {QStringLiteral("→"), QStringLiteral("стрелка вправо")},
        {QStringLiteral("↑"), QStringLiteral("стрелка вверх")},
        {QStringLiteral("↓"), QStringLiteral("стрелка вниз")},
        {QStringLiteral("["), QStringLiteral("квадратная скобка")},
        {QStringLiteral("]"), QStringLiteral("закрывающая квадратная скобка")},
        {QStringLiteral(","), QStringLiteral("запятая")},
        {QStringLiteral("."), QStringLiteral("точка")},
        {QStringLiteral(";"), QStringLiteral("точка с запятой")},
        {QStringLiteral("/"), QStringLiteral("косая черта")},
        {QStringLiteral("="), QStringLiteral("равно")},
        {QStringLiteral("-"), QStringLiteral("минус")},
    };
    return words.value(key, key);
}

// One key combination as it was written ("Ctrl+Alt+F", "⇧→", "Return") in words joined by "+".
QString combination(const QString &written)
{
    static const QRegularExpression modifier(QStringLiteral(R"(^(?:(Ctrl|Control|Alt|Shift|Super|Meta)\+|([⇧⌥⌘⌃])))"));
    QStringList said;
    QString rest = written;
    for (QRegularExpressionMatch held = modifier.match(rest); held.hasMatch(); held = modifier.match(rest)) {
        said << word(held.captured(1).isEmpty() ? held.captured(2) : held.captured(1));
        rest = rest.mid(held.capturedLength());
    }
    said << word(rest);
    return said.join(QLatin1Char('+'));
}

QString plainText(const QString &toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QString text = QTextDocumentFragment::fromHtml(toolTip).toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.trimmed();
}

// The description `widget` is to have for its tool tip: none where Qt's own reading of the tool
// tip says it already.
void describe(QWidget *widget)
{
    const QString given = widget->property(describedProperty).toString();
    const QString current = widget->accessibleDescription();
    if (!current.isEmpty() && current != given)
        return;
    const QString tip = widget->toolTip();
    const QString spoken = ToolTip::spoken(plainText(tip));
    const QString wanted = spoken == tip ? QString() : spoken;
    widget->setProperty(describedProperty, wanted);
    if (wanted != current)
        widget->setAccessibleDescription(wanted);
}

class ToolTipWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange && watched->isWidgetType())
            describe(static_cast<QWidget *>(watched));
        return false;
    }
};

QPointer<ToolTipWatch> &watch()
{
    static QPointer<ToolTipWatch> made;
    return made;
}

void watchToolTips()
{
    ToolTip::install();
}

} // namespace

// Made with every application object, before any window: no tool tip is set unwatched.
Q_COREAPP_STARTUP_FUNCTION(watchToolTips)

// A static library gives the linker nothing to keep the call above for in a program that calls
// nothing else here; the build names this symbol as one every program of the interface layer
// needs.
extern "C" void talvorenToolTips()
{
}

namespace ToolTip {

QString plain(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QFontMetricsF metrics(QToolTip::font());
    qreal width = 0;
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        width = std::max(width, metrics.horizontalAdvance(line));
        lines.append(line.toHtmlEscaped());
    }
    const QString body = lines.join(QStringLiteral("<br>"));
    if (width <= widest)
        return QStringLiteral("<p style=\"white-space:nowrap\">%1</p>").arg(body);
    return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"%1\">%2</td></tr></table>").arg(QString::number(widest), body);
}

void set(QWidget *widget, const QString &text)
{
    widget->setToolTip(plain(text));
    // Each setting is told to assistive technology as a change, whatever it was before: a text
    // set anew on every refresh would be told on every refresh.
    const QString description = spoken(text);
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
    // The description is this tool tip's, and follows it as the watch's would.
    widget->setProperty(describedProperty, description);
}

QString spoken(const QString &text)
{
    // An arrow that leads to a key: the key is what to press once the step before it is done.
    static const QRegularExpression leadsToKey(QStringLiteral(R"(\s*→\s*$)"));
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator keys = keyPattern().globalMatch(text);
    while (keys.hasNext()) {
        const QRegularExpressionMatch key = keys.next();
        QString before = text.mid(from, key.capturedStart() - from);
        const QRegularExpressionMatch arrow = leadsToKey.match(before);
        if (arrow.hasMatch() && !QStringView(text).left(from + arrow.capturedStart()).trimmed().isEmpty())
            before.replace(arrow.capturedStart(), arrow.capturedLength(), QStringLiteral(", затем "));
        out += before;
        out += combination(key.captured());
        from = key.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

void install()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || watch())
        return;
    watch() = new ToolTipWatch(application);
    application->installEventFilter(watch());
}

} // namespace ToolTip
