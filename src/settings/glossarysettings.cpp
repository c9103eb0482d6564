#include "settings/glossarysettings.h"

#include "library/library.h"
#include "library/textsearch.h"
#include "services/filemanager.h"
#include "settings/glossaryadding.h"
#include "settings/glossaryfields.h"
#include "settings/glossaryrow.h"
#include "ui/accessibility.h"
#include "ui/buttonstyles.h"
#include "ui/icon.h"
#include "ui/popover.h"
#include "ui/problemline.h"
#include "ui/themedlabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Rows that stand in one block. Qt's painting and layout look through all the siblings of a
// widget, so thousands of rows side by side would make each change cost thousands of steps.
constexpr int blockSize = 64;

// Widgets under one another with a hairline between each two that are shown, as the section's
// own rows have.
class RuledColumn : public QWidget {
public:
    RuledColumn()
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(1);
    }

    QVBoxLayout *column() const { return m_layout; }

    // Puts `widget` at `index`, taking it when it is new here.
    void place(QWidget *widget, int index)
    {
        const int at = m_layout->indexOf(widget);
        if (at == index)
            return;
        if (at >= 0)
            m_layout->removeWidget(widget);
        m_layout->insertWidget(index, widget);
    }

    bool hasShown() const { return SettingsSection::showsAny(m_layout); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        SettingsSection::paintRules(painter, m_layout, width());
    }

private:
    QVBoxLayout *m_layout;
};

// The entries' rows, in blocks of `blockSize`.
class EntryList : public RuledColumn {
public:
    // Lays `rows` out in this order. Blocks left over stay, hidden while they show no row: the
    // rows of entries that are gone are still in them until they are deleted.
    void arrange(const QList<GlossaryRow *> &rows)
    {
        const int blocks = int((rows.size() + blockSize - 1) / blockSize);
        while (m_blocks.size() < blocks) {
            auto *block = new RuledColumn;
            column()->addWidget(block);
            m_blocks.append(block);
        }
        for (qsizetype i = 0; i < rows.size(); ++i)
            m_blocks.at(i / blockSize)->place(rows.at(i), int(i % blockSize));
    }

    // Shows the blocks that hold a shown row and hides the others.
    void followRows()
    {
        for (RuledColumn *block : std::as_const(m_blocks))
            block->setVisible(block->hasShown());
    }

private:
    QList<RuledColumn *> m_blocks;
};

// Rows shown or hidden at once above this count are switched while their list is hidden.
constexpr int quietSwitching = 20;

// The search field's clear button: the icon in a 24 × 22 frame that takes clicks everywhere.
class ClearButton : public QAbstractButton {
public:
    ClearButton()
    {
        setFixedSize(24, 22);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(GlossarySettings::tr("Очистить поиск"));
        setToolTip(accessibleName());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF icon(QPointF(0, 0), QSizeF(14, 14));
        Icon::paint(painter, icon.translated(QRectF(rect()).center() - icon.center()),
                    QStringLiteral("cancel-circle-solid"), Color::inkFaint().current());
        if (hasFocus()) {
            painter.setPen(QPen(Color::accent().current(), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
    }
};

// While the library moves, its glossary file stays as it is: the refusal shows where the user
// typed, and what they typed stays there.
std::optional<QString> heldBack(const Glossary &glossary)
{
    if (!Library::holdsWrites(glossary.file()))
        return std::nullopt;
    return Library::movingText();
}

// A "#" that follows a letter belongs to the word the user typed ("C#"), not to a comment: the
// file would keep only the part before it. The line is then judged as typed, so the glossary's
// refusal says what cannot be written.
std::optional<QString> pastedWordRefusal(const QString &text)
{
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype hash = line.indexOf(u'#');
        if (hash <= 0 || GlossaryInput::trimmed(line.at(hash - 1)).isEmpty())
            continue;
        line.replace(QStringLiteral("<-"), QStringLiteral("←"));
        const qsizetype arrow = line.indexOf(QChar(0x2190));
        const QString term = GlossaryInput::trimmed(arrow < 0 ? line : line.left(arrow));
        const QStringList wrong = arrow < 0 ? QStringList() : GlossaryInput::variants(line.mid(arrow + 1));
        if (const std::optional<QString> refused = Glossary::refusal(term, wrong))
            return refused;
    }
    return std::nullopt;
}

} // namespace

GlossarySettings::GlossarySettings(Glossary &glossary, QWidget *parent)
    : SettingsPage(parent)
    , m_glossary(glossary)
{
    // ---- adding ----
    m_adding = addSection(tr("Добавить"));
    m_paste = settingsLink(tr("Вставить списком…"), 11.5);
    m_paste->setToolTip(tr("Имена коллег, названия проектов — сразу пачкой, по одному в строке"));
    m_adding->setHeaderAccessory(m_paste);
    m_addRow = m_adding->addRow(new GlossaryAddRow);
    m_adding->addFooter(tr("Термины подсказываются распознаванию и резюме, а неверные варианты сами заменяются на "
                           "термин. Ещё проще — нажми слово в стенограмме и исправь: пара запишется сюда."));
    connect(m_paste, &QAbstractButton::clicked, this, &GlossarySettings::openPasteList);
    connect(m_addRow, &GlossaryAddRow::addRequested, this, &GlossarySettings::add);

    // ---- the list ----
    m_list = addSection(listHeader(0));
    m_openFile = settingsLink(tr("Открыть файл"), 11.5);
    m_openFile->setToolTip(tr("glossary.txt — обычный текст, по термину в строке; можно править любым редактором"));
    m_list->setHeaderAccessory(m_openFile);
    connect(m_openFile, &QAbstractButton::clicked, this, [this] { FileManager::show(m_glossary.file()); });

    // A file that could not be read: why, above everything the list would show.
    m_problem = new ProblemLine(Font::system(13));
    auto *problem = new QWidget;
    auto *problemRoom = new QVBoxLayout(problem);
    problemRoom->setContentsMargins(SettingsSection::rowInset, 10, SettingsSection::rowInset, 10);
    problemRoom->addWidget(m_problem);
    m_problemRow = problem;
    m_list->addRow(m_problemRow);

    m_searchRow = new QWidget;
    auto *search = new QHBoxLayout(m_searchRow);
    search->setContentsMargins(SettingsSection::rowInset, 6, SettingsSection::rowInset - 4, 6);
    search->setSpacing(6);
    auto *glass = new Icon(QStringLiteral("search-01"), 14);
    glass->setColor(Color::inkSoft());
    search->addWidget(glass);
    m_search = new PlainField(tr("Найти"), Font::system(13), Color::ink());
    m_search->setPlaceholderText(tr("Найти в словаре"));
    search->addWidget(m_search, 1);
    m_clear = new ClearButton;
    search->addWidget(m_clear);
    m_list->addRow(m_searchRow);
    connect(m_search, &QLineEdit::textChanged, this, &GlossarySettings::filter);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { setQuery(QString()); });

    m_empty = new QWidget;
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(SettingsSection::rowInset + 10, 18, SettingsSection::rowInset + 10, 18);
    empty->setSpacing(6);
    auto *book = new Icon(QStringLiteral("book-open-01"), 22);
    book->setColor(Color::inkFaint());
    empty->addWidget(book, 0, Qt::AlignHCenter);
    m_emptyTitle = new ThemedLabel(QString(), Color::ink(), Font::system(13, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    empty->addWidget(m_emptyTitle);
    m_emptyText = new ThemedLabel(QString(), Color::inkSoft(), Font::system(12));
    m_emptyText->setAlignment(Qt::AlignHCenter);
    m_emptyText->setWordWrap(true);
    empty->addWidget(m_emptyText);
    m_list->addRow(m_empty);
    m_entryList = new EntryList;
    m_list->addRow(m_entryList);

    connect(&m_glossary, &Glossary::textChanged, this, &GlossarySettings::rebuild);
    connect(&m_glossary, &Glossary::problemChanged, this, &GlossarySettings::followProblem);
    // A file edited in another program shows when the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            reload();
    });
    rebuild();
    followProblem();
    settingsUnfocused(this);
}

GlossarySettings::~GlossarySettings()
{
    // The rows' fields give up the keyboard as the page goes; no row commits on its way out.
    for (GlossaryRow *row : std::as_const(m_order))
        row->retire();
    // The list adds through this page: it goes first.
    delete m_pastePopover;
}

// ---- operations ------------------------------------------------------------------------------

void GlossarySettings::add()
{
    const QString term = GlossaryInput::trimmed(m_addRow->termField()->text());
    if (term.isEmpty())
        return;
    const QStringList wrong = GlossaryInput::variants(m_addRow->wrongField()->text());
    if (const std::optional<QString> held = heldBack(m_glossary)) {
        m_addRow->showRefusal(held);
        return;
    }
    m_glossary.reload();
    // The page says why above the list; what was typed stays in the row.
    if (m_glossary.problem())
        return;
    QString refusal;
    std::optional<QString> next = Glossary::adding(term, std::nullopt, m_glossary.text(), &refusal);
    for (qsizetype i = 0; next && i < wrong.size(); ++i)
        next = Glossary::adding(term, wrong.at(i), *next, &refusal);
    // Written even when nothing changed, so the file is certainly what the list shows.
    if (!next || !m_glossary.store(*next, &refusal)) {
        m_addRow->showRefusal(refusal);
        return;
    }
    m_addRow->showRefusal(std::nullopt);
    // The keyboard stays in the emptied field: what happened is said.
    Accessibility::say(this, tr("Добавлено в словарь: %1").arg(term));
    m_addRow->termField()->clear();
    m_addRow->wrongField()->clear();
    // The new entry must be in sight: the search goes.
    setQuery(QString());
    m_addRow->termField()->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> GlossarySettings::addList(const QString &text)
{
    if (const std::optional<QString> refused = pastedWordRefusal(text))
        return refused;
    if (const std::optional<QString> held = heldBack(m_glossary))
        return held;
    m_glossary.reload();
    std::optional<QString> next = m_glossary.text();
    QString refusal;
    for (const Glossary::Entry &entry : Glossary::entries(text)) {
        next = Glossary::adding(entry.term, std::nullopt, *next, &refusal);
        for (qsizetype i = 0; next && i < entry.wrong.size(); ++i)
            next = Glossary::adding(entry.term, entry.wrong.at(i), *next, &refusal);
        if (!next)
            return refusal;
    }
    if (!m_glossary.store(*next, &refusal))
        return refusal;
    return std::nullopt;
}

void GlossarySettings::openPasteList()
{
    if (m_pastePopover)
        return;
    // Made afresh each time, so the editor starts empty; the popover owns it.
    auto *list = new PasteList([this](const QString &text) { return addList(text); });
    Popover *popover = Popover::open(list, m_paste, [button = m_paste]() -> std::optional<QRect> {
        return button->rect();
    }, Popover::Side::Below);
    if (!popover) {
        delete list;
        return;
    }
    m_pasteList = list;
    m_pastePopover = popover;
    connect(list, &PasteList::added, popover, &Popover::dismiss);
}

std::optional<QString> GlossarySettings::save(const Glossary::Entry &entry, const QString &term,
                                              const QStringList &wrong)
{
    if (const std::optional<QString> held = heldBack(m_glossary))
        return held;
    m_glossary.reload();
    const QString text = m_glossary.text();
    const std::optional<qsizetype> line = lineOf(entry, text);
    // The entry went away meanwhile (another editor): the list already shows the file as it is.
    if (!line)
        return std::nullopt;
    QString refusal;
    const std::optional<QString> next = Glossary::replacing(*line, term, wrong, text, &refusal);
    if (!next || !m_glossary.store(*next, &refusal))
        return refusal;
    return std::nullopt;
}

std::optional<QString> GlossarySettings::remove(const Glossary::Entry &entry)
{
    if (const std::optional<QString> held = heldBack(m_glossary))
        return held;
    m_glossary.reload();
    const QString text = m_glossary.text();
    const std::optional<qsizetype> line = lineOf(entry, text);
    // Gone meanwhile (another editor): the list already shows the file as it is.
    if (!line)
        return std::nullopt;
    QString refusal;
    if (!m_glossary.store(Glossary::removing(*line, text), &refusal))
        return refusal;
    // The row goes with the button that had the keyboard: what happened is said.
    Accessibility::say(this, tr("Удалено из словаря: %1").arg(entry.term));
    return std::nullopt;
}

std::optional<qsizetype> GlossarySettings::lineOf(const Glossary::Entry &entry, const QString &text)
{
    const QList<Glossary::Entry> entries = Glossary::entries(text);
    const auto same = [&entry](const Glossary::Entry &e) { return e.term == entry.term && e.wrong == entry.wrong; };
    for (const Glossary::Entry &e : entries)
        if (e.line == entry.line && same(e))
            return e.line;
    for (const Glossary::Entry &e : entries)
        if (same(e))
            return e.line;
    return std::nullopt;
}

// ---- the search ------------------------------------------------------------------------------

QString GlossarySettings::query() const
{
    return m_search->text();
}

void GlossarySettings::setQuery(const QString &query)
{
    m_search->setText(query);
}

bool GlossarySettings::matches(const Glossary::Entry &entry, const QString &query)
{
    if (query.isEmpty())
        return true;
    if (!TextSearch::searchRanges(entry.term, query, true).isEmpty())
        return true;
    for (const QString &variant : entry.wrong)
        if (!TextSearch::searchRanges(variant, query, true).isEmpty())
            return true;
    return false;
}

QString GlossarySettings::listHeader(qsizetype count)
{
    return count > 0 ? tr("Словарь — %1").arg(count) : tr("Словарь");
}

// ---- the list --------------------------------------------------------------------------------

void GlossarySettings::reload()
{
    m_glossary.reload();
    // A file removed while the text was already empty changes no text, but the header's button.
    refreshHeader();
}

void GlossarySettings::followProblem()
{
    const std::optional<QString> problem = m_glossary.problem();
    m_problem->setText(problem.value_or(QString()));
    m_problemRow->setVisible(problem.has_value());
    // Nothing can be added to a file that was not read; the list is empty then anyway.
    m_addRow->setEnabled(!problem);
    m_paste->setEnabled(!problem);
    filter();
}

std::optional<QString> GlossarySettings::problem() const
{
    return m_problemRow->isHidden() ? std::nullopt : std::optional<QString>(m_problem->text());
}

void GlossarySettings::refreshHeader()
{
    m_list->setHeader(listHeader(m_entries.size()));
    m_openFile->setVisible(QFileInfo::exists(m_glossary.file()));
}

void GlossarySettings::rebuild()
{
    // A row moved between blocks gives up the keyboard and commits what it holds, which may
    // change the text again: that change is built once this one is done.
    if (m_rebuilding) {
        m_rebuildAgain = true;
        return;
    }
    m_rebuilding = true;
    do {
        m_rebuildAgain = false;
        rebuildOnce();
    } while (m_rebuildAgain);
    m_rebuilding = false;
}

void GlossarySettings::rebuildOnce()
{
    m_entries = Glossary::entries(m_glossary.text());
    const QPointer<QWidget> focus = QApplication::focusWidget();

    QHash<QString, GlossaryRow *> kept;
    QList<GlossaryRow *> order;
    order.reserve(m_entries.size());
    kept.reserve(m_entries.size());
    const auto save = [this](const Glossary::Entry &entry, const QString &term, const QStringList &wrong) {
        return this->save(entry, term, wrong);
    };
    const auto remove = [this](const Glossary::Entry &entry) { return this->remove(entry); };
    QHash<qsizetype, GlossaryRow *> made;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Glossary::Entry &entry = m_entries.at(i);
        const QString id = entry.id();
        GlossaryRow *row = m_rows.take(id);
        if (row) {
            row->setEntry(entry);
        } else {
            row = new GlossaryRow(entry, save, remove);
            made.insert(entry.line, row);
        }
        kept.insert(id, row);
        order.append(row);
    }
    const QHash<QString, GlossaryRow *> gone = std::exchange(m_rows, kept);
    m_order = order;
    static_cast<EntryList *>(m_entryList)->arrange(order);
    // A new row joins the window's Tab order at its end; it belongs after the row above it, the
    // first one after the last stop before the list.
    for (qsizetype i = 0; i < order.size(); ++i) {
        GlossaryRow *row = order.at(i);
        if (made.value(row->entry().line) != row)
            continue;
        QWidget *before = i > 0 ? order.at(i - 1)->lastStop() : m_entryList->previousInFocusChain();
        while (i == 0 && before && before != m_entryList && !(before->focusPolicy() & Qt::TabFocus))
            before = before->previousInFocusChain();
        if (before && before != m_entryList)
            QWidget::setTabOrder(before, row);
    }
    refreshHeader();
    m_searchRow->setVisible(m_entries.size() >= searchFrom);
    filter();

    // Rows of entries that are gone. A row whose term was just changed with Return still holds
    // the keyboard: its successor on the same line takes it, in the same field.
    for (GlossaryRow *row : gone) {
        row->retire();
        if (focus && row->isAncestorOf(focus)) {
            GlossaryRow *next = made.value(row->entry().line);
            if (next && !next->isHidden()) {
                QLineEdit *field = focus == row->wrongField() ? static_cast<QLineEdit *>(next->wrongField())
                                                              : static_cast<QLineEdit *>(next->termField());
                field->setFocus(Qt::OtherFocusReason);
            }
        }
        row->hide();
        // Later: the row may be in the middle of handling the click that removed it.
        row->deleteLater();
    }
    // A row that moved to another block lost the keyboard on the way; it gets it back.
    if (focus && focus != QApplication::focusWidget() && focus->isVisible()) {
        bool wasGone = false;
        for (GlossaryRow *row : gone)
            wasGone = wasGone || row->isAncestorOf(focus);
        if (!wasGone)
            focus->setFocus(Qt::OtherFocusReason);
    }
}

void GlossarySettings::filter()
{
    const QString query = m_search->text();
    m_clear->setVisible(!query.isEmpty());
    QList<std::pair<GlossaryRow *, bool>> switching;
    qsizetype shown = 0;
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        GlossaryRow *row = m_order.at(i);
        const bool show = matches(m_entries.at(i), query);
        // A new row is not hidden on purpose yet: its layout would show it a moment later.
        if (row->isHidden() == show || !row->testAttribute(Qt::WA_WState_ExplicitShowHide))
            switching.append({row, show});
        shown += show ? 1 : 0;
    }
    // Each row shown into a visible list lays the whole list out again; a hidden list is laid out
    // once when it comes back. A list that holds the keyboard stays on screen.
    QWidget *focus = QApplication::focusWidget();
    const bool quiet = switching.size() > quietSwitching && m_entryList->isVisible()
        && !(focus && m_entryList->isAncestorOf(focus));
    if (quiet)
        m_entryList->hide();
    for (const auto &[row, show] : std::as_const(switching))
        row->setVisible(show);
    static_cast<EntryList *>(m_entryList)->followRows();
    m_entryList->setVisible(shown > 0);
    // An unreadable file is not an empty glossary: its problem stands in the empty state's place.
    const bool unread = m_glossary.problem().has_value();
    if (m_entries.isEmpty()) {
        m_emptyTitle->setText(tr("Словарь пуст"));
        m_emptyText->setText(tr("Добавь имена коллег, названия проектов и термины — распознавание начнёт писать их "
                                "правильно."));
    } else if (shown == 0) {
        m_emptyTitle->setText(tr("Ничего не нашлось"));
        m_emptyText->setText(tr("Ни термина, ни варианта с «%1».").arg(query));
    }
    m_empty->setVisible(shown == 0 && !unread);
}

QString GlossarySettings::emptyTitle() const
{
    return m_empty->isHidden() ? QString() : m_emptyTitle->text();
}

QString GlossarySettings::emptyText() const
{
    return m_empty->isHidden() ? QString() : m_emptyText->text();
}

QList<GlossaryRow *> GlossarySettings::shownRows() const
{
    QList<GlossaryRow *> out;
    for (GlossaryRow *row : m_order)
        if (!row->isHidden())
            out << row;
    return out;
}

PasteList *GlossarySettings::pasteList() const
{
    return m_pasteList;
}

Popover *GlossarySettings::pastePopover() const
{
    return m_pastePopover;
}

QList<GlossaryRow *> GlossarySettings::rows() const
{
    return m_order;
}

void GlossarySettings::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    if (!event->spontaneous())
        reload();
}
