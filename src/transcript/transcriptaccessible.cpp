#include "transcript/transcriptaccessible.h"

#include "transcript/transcriptview.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

class TurnItem;

// The interfaces made for one view, by row and by (row, word).
struct Made {
    QHash<qsizetype, QAccessible::Id> turns;
    QHash<QPair<qsizetype, qsizetype>, QAccessible::Id> words;
};

QHash<const TranscriptView *, Made> &made()
{
    static QHash<const TranscriptView *, Made> all;
    return all;
}

class WordItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    WordItem(TranscriptView *view, qsizetype row, qsizetype word, QString link, QString text)
        : m_view(view), m_row(row), m_word(word), m_link(std::move(link)), m_text(std::move(text))
    {
    }

    bool isValid() const override { return m_view != nullptr; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_text : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.linked = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Only our own word links exist here; whatever is not ours goes nowhere.
        if (name == pressAction() && m_view)
            m_view->word(m_link);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TranscriptView> m_view;
    qsizetype m_row;
    qsizetype m_word;
    QString m_link;
    QString m_text;
};

class TurnItem : public QAccessibleInterface {
public:
    TurnItem(TranscriptView *view, qsizetype row) : m_view(view), m_row(row) {}

    bool isValid() const override { return m_view != nullptr && m_row < m_view->rowCount(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<ComposedText::Span> links = this->links();
        if (index < 0 || index >= links.size())
            return nullptr;
        Made &mine = made()[m_view];
        const auto key = qMakePair(m_row, qsizetype(index));
        if (auto it = mine.words.constFind(key); it != mine.words.cend())
            return QAccessible::accessibleInterface(*it);
        const ComposedText shown = m_view->shownText(m_row);
        const ComposedText::Span &span = links.at(index);
        QString word = shown.text.mid(span.range.position, span.range.length).trimmed();
        auto *item = new WordItem(m_view, m_row, index, span.link, word);
        mine.words.insert(key, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int childCount() const override { return int(links().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name && t != QAccessible::Value)
            return {};
        return m_view ? m_view->shownText(m_row).text : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_view)
            return {};
        const QRect local = m_view->rowRect(m_row).toAlignedRect();
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Paragraph; }
    QAccessible::State state() const override { return {}; }
    qsizetype row() const { return m_row; }

private:
    QList<ComposedText::Span> links() const
    {
        if (!m_view || !m_view->wordLinks())
            return {};
        return m_view->shownText(m_row).marked(ComposedText::Mark::Link);
    }

    QPointer<TranscriptView> m_view;
    qsizetype m_row;
};

QAccessibleInterface *WordItem::parent() const
{
    if (!m_view)
        return nullptr;
    const auto it = made()[m_view].turns.constFind(m_row);
    return it == made()[m_view].turns.cend() ? nullptr : QAccessible::accessibleInterface(*it);
}

class ViewItem : public QAccessibleWidget {
public:
    explicit ViewItem(TranscriptView *view) : QAccessibleWidget(view, QAccessible::Document) {}

    TranscriptView *view() const { return static_cast<TranscriptView *>(widget()); }
    int childCount() const override { return int(view()->rowCount()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        Made &mine = made()[view()];
        if (auto it = mine.turns.constFind(index); it != mine.turns.cend())
            return QAccessible::accessibleInterface(*it);
        auto *item = new TurnItem(view(), index);
        mine.turns.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->role() == QAccessible::Paragraph)
            return int(static_cast<const TurnItem *>(child)->row());
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Стенограмма");
        if (t == QAccessible::Description)
            return view()->turnCount();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TranscriptView") && object && object->isWidgetType())
        return new ViewItem(static_cast<TranscriptView *>(object));
    return nullptr;
}

} // namespace

namespace TranscriptAccessible {

void installFactory()
{
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

void forget(TranscriptView *view)
{
    const auto it = made().find(view);
    if (it == made().end())
        return;
    const Made mine = *it;
    made().erase(it);
    for (QAccessible::Id id : mine.words)
        QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : mine.turns)
        QAccessible::deleteAccessibleInterface(id);
}

} // namespace TranscriptAccessible
