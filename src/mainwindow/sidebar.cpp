#include "mainwindow/sidebar.h"

#include "engine/setup.h"
#include "library/library.h"
#include "library/librarypath.h"
#include "library/meeting.h"
#include "mainwindow/filedrop.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingsearch.h"
#include "meeting/exportmenuitems.h"
#include "services/clock.h"
#include "services/filemanager.h"
#include "services/locale.h"
#include "services/outsidetext.h"
#include "services/regularfile.h"
#include "ui/accessibility.h"
#include "ui/fieldfocus.h"
#include "ui/icon.h"
#include "ui/setupbanner.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "ui/thinscrollbar.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double noticeSeconds = 2.0;

// What the column shows in place of rows, drawn over it and read as the list's description.
struct Placeholder {
    QString icon;
    QString title;
    QString text;
};

std::optional<Placeholder> placeholderOf(Sidebar::Message message)
{
    switch (message) {
    case Sidebar::Message::Empty:
        return Placeholder{QStringLiteral("audio-wave-01"), QStringLiteral("Пока пусто"),
                           QStringLiteral("Записанные созвоны появятся здесь")};
    case Sidebar::Message::NothingFound:
        return Placeholder{QStringLiteral("search-01"), QStringLiteral("Ничего не нашлось"),
                           QStringLiteral("Ищу в названиях, резюме, именах и стенограммах")};
    case Sidebar::Message::None:
    case Sidebar::Message::DropFrame:
        break;
    }
    return std::nullopt;
}

// A catalogue icon in the colour of menu texts.
QIcon menuIcon(const QString &name, const QWidget *menu)
{
    const qreal dpr = menu->devicePixelRatioF();
    return QIcon(Icon::pixmap(name, 16, menu->palette().color(QPalette::Text), dpr));
}

} // namespace

// What lies over the whole column: the dashed frame while files are dragged over it, else the
// message of an empty library or of a search that found nothing. It takes no clicks.
class SidebarOverlay : public QWidget {
public:
    using Shows = Sidebar::Message;

    explicit SidebarOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    Shows shows() const { return m_shows; }
    void setShows(Shows what)
    {
        if (what == m_shows)
            return;
        m_shows = what;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_shows == Shows::DropFrame)
            paintDropFrame(painter);
        else if (const std::optional<Placeholder> placeholder = placeholderOf(m_shows))
            paintPlaceholder(painter, placeholder->icon, placeholder->title, placeholder->text);
    }

private:
    void paintDropFrame(QPainter &painter)
    {
        const QColor accent = Color::accent().current();
        const qreal line = 1.5;
        const QRectF frame = QRectF(rect()).adjusted(8, 8, -8, -8);
        QPainterPath shape;
        shape.addRoundedRect(frame, 12, 12);
        QColor fill = accent;
        fill.setAlphaF(0.06);
        painter.fillPath(shape, fill);
        // The border lies inside the shape; dashes are counted in line widths.
        QPen pen(accent, line);
        pen.setDashPattern({6 / line, 4 / line});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal half = line / 2;
        painter.drawRoundedRect(frame.adjusted(half, half, -half, -half), 12 - half, 12 - half);
    }

    void paintPlaceholder(QPainter &painter, const QString &icon, const QString &title, const QString &text)
    {
        const QFont titleFont = Font::system(13, QFont::DemiBold);
        const QFont textFont = Font::system(12);
        const qreal width = qMax(0, this->width() - 48);
        const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
        const QRectF titleBox = QFontMetricsF(titleFont).boundingRect(QRectF(0, 0, width, 1e6), flags, title);
        const QRectF textBox = QFontMetricsF(textFont).boundingRect(QRectF(0, 0, width, 1e6), flags, text);
        const qreal iconSize = 22;
        const qreal spacing = 6;
        const qreal height = iconSize + 4 + spacing + titleBox.height() + spacing + textBox.height();
        qreal y = (this->height() - height) / 2;
        Icon::paint(painter, QRectF((this->width() - iconSize) / 2, y, iconSize, iconSize), icon,
                    Color::inkFaint().current());
        y += iconSize + 4 + spacing;
        painter.setFont(titleFont);
        painter.setPen(Color::inkSoft().current());
        painter.drawText(QRectF(24, y, width, titleBox.height()), flags, title);
        y += titleBox.height() + spacing;
        painter.setFont(textFont);
        painter.setPen(Color::inkFaint().current());
        painter.drawText(QRectF(24, y, width, textBox.height()), flags, text);
    }

    Shows m_shows = Shows::None;
};

Sidebar::Sidebar(Library &library, Setup &setup, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    setAcceptDrops(true);
    setMinimumWidth(0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_search = new QLineEdit(this);
    const QString searchKeys = QStringLiteral("Ctrl+Alt+F");
    m_search->setPlaceholderText(QStringLiteral("Поиск по встречам  ") + searchKeys);
    m_search->setClearButtonEnabled(true);
    // Files dropped on the field are recordings for the column, not text for the field.
    m_search->setAcceptDrops(false);
    m_search->setAccessibleName(QStringLiteral("Поиск по встречам"));
    // A screen reader would read the placeholder as the field's description, the keys in English.
    m_search->setAccessibleDescription(ToolTip::spoken(searchKeys));
    // The field's own clear button shows an icon alone, which a screen reader cannot name.
    for (QToolButton *clear : m_search->findChildren<QToolButton *>())
        clear->setAccessibleName(QStringLiteral("Очистить поиск"));
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(8, 8, 8, 6);
    searchRow->setSpacing(4);
    searchRow->addWidget(m_search);
    m_progress = new QLabel(this);
    m_progress->setTextFormat(Qt::PlainText);
    m_progress->setFont(Font::system(11));
    m_progress->setContentsMargins(4, 0, 4, 0);
    m_progress->hide();
    searchRow->addWidget(m_progress);
    column->addLayout(searchRow);

    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    // The magnifier is pressable, as any action of the field: named for what it belongs to, and
    // pressed it puts the keyboard into the field.
    for (QToolButton *icon : m_search->findChildren<QToolButton *>())
        if (icon->defaultAction() == m_searchIcon)
            icon->setAccessibleName(QStringLiteral("Поиск по встречам"));
    connect(m_searchIcon, &QAction::triggered, m_search, [this] { m_search->setFocus(Qt::OtherFocusReason); });
    restyle();

    m_list = new MeetingList(library, this);
    ThinScrollBar::install(m_list);
    column->addWidget(m_list, 1);

    m_sandboxSlot = new QWidget(this);
    auto *sandbox = new QVBoxLayout(m_sandboxSlot);
    sandbox->setContentsMargins(0, 0, 0, 0);
    // The badge speaks of the library this window lists.
    m_sandboxSlot->setVisible(LibraryPath::isSandbox(library.libraryRoot()));
    column->addWidget(m_sandboxSlot);

    column->addWidget(new SetupBanner(setup, this));

    m_overlay = new SidebarOverlay(this);
    m_overlay->raise();

    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { FieldFocus::take(m_search, Qt::ShortcutFocusReason); });
    connect(m_search, &QLineEdit::returnPressed, this, &Sidebar::submitSearch);
    m_searchTask = new MeetingSearch(library, this);
    connect(m_searchTask, &MeetingSearch::found, this, &Sidebar::setHits);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        Q_EMIT queryChanged(text);
        // A blank field answers itself: every meeting shows at once, as the search's empty hits
        // (found at once) say too. Another query keeps the rows until the search answers it.
        if (trimmedQuery(text).isEmpty() && !m_hitsQuery.isEmpty()) {
            m_hits.clear();
            m_hitsQuery.clear();
            m_hitsPartial = false;
            refresh();
        }
        if (trimmedQuery(text).isEmpty())
            m_toldQuery.clear();
        awaitTypingRest();
        m_searchTask->setQuery(text);
    });
    connect(m_list, &MeetingList::deleteRequested, this, &Sidebar::confirmDelete);
    connect(m_list, &MeetingList::menuRequested, this,
            [this](Meeting *meeting, const QPoint &at) { m_list->showMenu(menu(meeting, this), meeting, at); });
    // The list takes in what changed: a library of thousands coming in part by part, or one
    // meeting added, is not listed anew as a whole each time.
    connect(&library, &Library::meetingsAdded, this, [this](const QList<Meeting *> &meetings) {
        // While rows of a search are shown, its next answer brings the new meetings it finds.
        if (m_hitsQuery.isEmpty())
            m_list->insertMeetings(meetings);
    });
    connect(&library, &Library::meetingRemoved, m_list, &MeetingList::removeMeeting);
    connect(&library, &Library::meetingsChanged, this, &Sidebar::showMessage);
    connect(&library, &Library::loaded, this, &Sidebar::showMessage);
    refresh();
}

Sidebar::~Sidebar() = default;

// ---- pure parts -----------------------------------------------------------------------------

int Sidebar::daysAgo(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return 0;
    return int(date.toLocalTime().date().daysTo(now.toLocalTime().date()));
}

QString Sidebar::section(const QDateTime &date, const QDateTime &now)
{
    const int d = daysAgo(date, now);
    if (d < 1)
        return QStringLiteral("Сегодня");
    if (d == 1)
        return QStringLiteral("Вчера");
    if (d <= 6)
        return Locale::capitalized(Locale::formatSkeleton(date, QStringLiteral("EEEE")));
    QString month = Locale::capitalized(Locale::formatSkeleton(date, QStringLiteral("MMMM")));
    const int year = date.toLocalTime().date().year();
    if (year != now.toLocalTime().date().year())
        month += QLatin1Char(' ') + QString::number(year);
    return month;
}

QList<Sidebar::DaySection> Sidebar::sections(const QList<Meeting *> &meetings, const QDateTime &now)
{
    // A heading depends only on the meeting's day and today, so it is worked out once per day
    // and kept while today lasts: a list of years of meetings formats a few hundred headings,
    // not one per meeting on every change.
    //
    // The local day of a moment is kept too: each conversion to local time asks the C library,
    // which looks at the time zone file again, and a search over a thousand meetings would spend
    // a frame's time on that alone. A changed offset (the user moved to another zone) or a new
    // day forgets them.
    thread_local QDate headingsToday;
    thread_local int headingsOffset = 0;
    thread_local QHash<QDate, QString> headings;
    thread_local QHash<qint64, QDate> days;
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    if (today != headingsToday || local.offsetFromUtc() != headingsOffset) {
        headings.clear();
        days.clear();
        headingsToday = today;
        headingsOffset = local.offsetFromUtc();
    }
    QList<DaySection> out;
    for (Meeting *meeting : meetings) {
        const QDateTime &at = meeting->date();
        QDate day;
        if (at.timeSpec() == Qt::LocalTime) {
            day = at.date();
        } else {
            const qint64 moment = at.toMSecsSinceEpoch();
            auto known = days.constFind(moment);
            if (known == days.cend())
                known = days.insert(moment, at.toLocalTime().date());
            day = *known;
        }
        auto heading = headings.constFind(day);
        if (heading == headings.cend())
            heading = headings.insert(day, section(meeting->date(), now));
        if (!out.isEmpty() && out.constLast().title == *heading)
            out.last().meetings.append(meeting);
        else
            out.append(DaySection{*heading, {meeting}});
    }
    return out;
}

std::optional<QString> Sidebar::step(const QStringList &visible, const std::optional<QString> &selection, int delta)
{
    const qsizetype at = selection ? visible.indexOf(*selection) : -1;
    const qsizetype target = at < 0 ? 0 : at + delta;
    if (target < 0 || target >= visible.size())
        return std::nullopt;
    return visible.at(target);
}

QString Sidebar::trimmedQuery(const QString &query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(query.at(start)))
        ++start;
    while (end > start && blank(query.at(end - 1)))
        --end;
    return query.mid(start, end - start);
}

// ---- state ----------------------------------------------------------------------------------

QString Sidebar::query() const
{
    return m_search->text();
}

void Sidebar::setHits(const QHash<QString, SearchHit> &hits, bool answered)
{
    const QString asked = trimmedQuery(query());
    // Hits told while the search goes on are those found so far: it says how far it has got,
    // and says nothing was found only once it has searched every meeting.
    const bool partial = !asked.isEmpty() && !answered;
    if (hits == m_hits && asked == m_hitsQuery && partial == m_hitsPartial) {
        // The same rows, and the search has got further.
        showMessage();
        return;
    }
    m_hits = hits;
    m_hitsQuery = asked;
    m_hitsPartial = partial;
    refresh();
    if (!partial)
        tellAnswer();
    Q_EMIT hitsChanged();
}

QString Sidebar::answerText(qsizetype found)
{
    if (found == 0)
        return placeholderOf(Message::NothingFound)->title;
    return Locale::plural(found, {QStringLiteral("Нашлась %1 встреча"), QStringLiteral("Нашлись %1 встречи"),
                                  QStringLiteral("Нашлось %1 встреч")});
}

void Sidebar::tellAnswer()
{
    // Rows that come and go say nothing to someone who cannot see them: the answer to what was
    // typed is said, once, and not again each time a changed library has the query searched anew.
    // Nor is it said while the person still types: at an ordinary pace each key comes after the
    // search's pause, and the answer to every few letters would break into the letters read back.
    if (m_typingRest || m_hitsPartial || m_hitsQuery != trimmedQuery(query()))
        return;
    if (m_hitsQuery.isEmpty() || m_hitsQuery == m_toldQuery)
        return;
    m_toldQuery = m_hitsQuery;
    Accessibility::say(m_search, answerText(m_list->meetings().size()));
}

void Sidebar::awaitTypingRest()
{
    delete m_typingRest;
    m_typingRest = nullptr;
    if (trimmedQuery(query()).isEmpty())
        return;
    auto *rest = new QObject(this);
    m_typingRest = rest;
    // The wake never comes once the rest is gone, so a newer change cancels it.
    const std::shared_ptr<Clock> &clock = m_searchTask->clock();
    clock->wakeAt(clock->now() + answerRest, rest, [this, rest] {
        if (m_typingRest != rest)
            return;
        m_typingRest = nullptr;
        delete rest;
        tellAnswer();
    });
}

QString Sidebar::searchProgress() const
{
    return m_hitsPartial ? m_progress->text() : QString();
}

QList<Meeting *> Sidebar::visibleMeetings() const
{
    // Until the search has answered a new query, the rows of the one it answered last stay:
    // all of them after a blank field.
    if (m_hitsQuery.isEmpty())
        return m_library.meetings();
    // The meetings found, looked up by their folders and put in the library's order: a
    // search's rows cost what it found, not what the library holds.
    QList<Meeting *> out;
    out.reserve(m_hits.size());
    for (auto it = m_hits.cbegin(); it != m_hits.cend(); ++it)
        if (Meeting *m = m_library.meeting(it.key()))
            out << m;
    std::sort(out.begin(), out.end(), Meeting::listsBefore);
    return out;
}

void Sidebar::refresh()
{
    m_list->setMeetings(visibleMeetings(), m_hits);
    showMessage();
}

void Sidebar::showMessage()
{
    // A search that goes on says how far it has got.
    m_progress->setVisible(m_hitsPartial);
    if (m_hitsPartial)
        m_progress->setText(QStringLiteral("Ищу… просмотрено %1 из %2")
                                .arg(Locale::app().toString(qint64(m_searchTask->searched())),
                                     Locale::app().toString(qint64(m_searchTask->total()))));
    const Message listed = listMessage();
    m_overlay->setShows(m_dropTargeted ? Message::DropFrame : listed);
    // A list without rows is read with what the column shows in their place; the drop frame over
    // it passes.
    const std::optional<Placeholder> placeholder = placeholderOf(listed);
    const QString description =
        placeholder ? Accessibility::sentences({placeholder->title, placeholder->text}) : QString();
    if (m_list->accessibleDescription() != description)
        m_list->setAccessibleDescription(description);
}

Sidebar::Message Sidebar::listMessage() const
{
    // The meetings are listed as the start-up scan hands them over; until it has handed over the
    // last there is nothing to tell: no message flashes at launch.
    if (!m_library.isLoaded())
        return Message::None;
    if (m_library.meetings().isEmpty())
        return Message::Empty;
    // The rows are those of the query answered last, and so is this message: never while the
    // search still goes on.
    if (m_list->meetings().isEmpty() && !m_hitsPartial)
        return Message::NothingFound;
    return Message::None;
}

void Sidebar::submitSearch()
{
    const QList<Meeting *> visible = visibleMeetings();
    if (!visible.isEmpty())
        m_library.setSelection(visible.first()->folder());
    m_list->setFocus(Qt::OtherFocusReason);
}

// ---- the row's menu and deletion ------------------------------------------------------------

QMenu *Sidebar::menu(Meeting *meeting, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QPointer<Meeting> target = meeting;
    Library *library = &m_library;
    if (meeting->state().isFailed()) {
        QAction *retry = menu->addAction(menuIcon(QStringLiteral("reload"), menu), QStringLiteral("Повторить"));
        connect(retry, &QAction::triggered, menu, [target, library] {
            if (!target)
                return;
            library->retry(target);
        });
        menu->addSeparator();
    }
    ExportMenuItems(library, meeting).addTo(menu);
    menu->addSeparator();
    QAction *reveal = menu->addAction(menuIcon(QStringLiteral("folder-open"), menu),
                                      QStringLiteral("Показать в файловом менеджере"));
    connect(reveal, &QAction::triggered, menu, [target] {
        if (target)
            FileManager::show(target->folder());
    });
    menu->addSeparator();
    QAction *remove = menu->addAction(menuIcon(QStringLiteral("delete-02"), menu), QStringLiteral("Удалить…"));
    remove->setEnabled(!meeting->state().isRunning());
    connect(remove, &QAction::triggered, this, [this, target] {
        if (target)
            confirmDelete(target);
    });
    return menu;
}

void Sidebar::confirmDelete(Meeting *meeting)
{
    if (m_confirmation)
        m_confirmation->close();
    auto *box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Удалить встречу"));
    // The title comes from outside and is shown as written.
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Удалить «%1»?").arg(OutsideText::cut(meeting->title())));
    box->setInformativeText(QStringLiteral("Запись, стенограмма и резюме уйдут в Корзину — оттуда их можно вернуть."));
    QPushButton *trash = box->addButton(QStringLiteral("Переместить в Корзину"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    const QPointer<Meeting> target = meeting;
    connect(trash, &QAbstractButton::clicked, this, [this, target] {
        if (target)
            deleteConfirmed(target);
    });
    m_confirmation = box;
    box->open();
}

void Sidebar::deleteConfirmed(Meeting *meeting)
{
    // The queue may have started on the meeting while the question was open; its engine run
    // is writing into the folder.
    if (meeting->state().isRunning()) {
        m_library.notify(QStringLiteral("Встреча обрабатывается — удалить её можно, когда обработка закончится"),
                         noticeSeconds, Library::NoticeKind::Refused);
        return;
    }
    m_library.remove(meeting);
}

// ---- files dropped on the column ------------------------------------------------------------

void Sidebar::addFiles(const QStringList &given)
{
    // A FIFO, a socket, a device or a folder is no recording, and the engine would wait on a
    // FIFO for ever. A path that is gone goes on: the engine's run says that it is missing.
    QStringList paths;
    QStringList refused;
    for (const QString &path : given) {
        if (QFileInfo::exists(path) && !RegularFile::isRegular(path))
            refused << path;
        else
            paths << path;
    }
    if (!refused.isEmpty())
        m_library.notify(QStringLiteral("Это не файл записи: %1").arg(OutsideText::cut(QFileInfo(refused.first()).fileName())),
                         noticeSeconds, Library::NoticeKind::Refused);
    if (paths.isEmpty())
        return;
    m_library.add(paths);
    // The meeting of the first path given, so a refused first path leaves the selection.
    const QString first = QFileInfo(given.first()).absoluteFilePath();
    for (Meeting *m : m_library.meetings()) {
        if (m->meta().source == first) {
            m_library.setSelection(m->folder());
            return;
        }
    }
}

Sidebar::Message Sidebar::message() const
{
    return m_overlay->shows();
}

void Sidebar::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    showMessage();
}

void Sidebar::dragEnterEvent(QDragEnterEvent *event)
{
    if (FileDrop::accept(event))
        setDropTargeted(true);
}

void Sidebar::dragMoveEvent(QDragMoveEvent *event)
{
    FileDrop::accept(event);
}

void Sidebar::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    event->accept();
}

void Sidebar::dropEvent(QDropEvent *event)
{
    setDropTargeted(false);
    if (const QStringList paths = FileDrop::take(event); !paths.isEmpty())
        addFiles(paths);
}

// ---- drawing --------------------------------------------------------------------------------

void Sidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

void Sidebar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void Sidebar::restyle()
{
    const auto css = [](const QColor &c) { return c.name(QColor::HexArgb); };
    QColor border = Color::ink().current();
    border.setAlphaF(0.12);
    const QString sheet =
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
                       " padding: 3px 6px 3px 2px; selection-background-color: %4; }"
                       "QLineEdit:focus { border: 1px solid %4; }")
            .arg(css(Color::well().current()), css(Color::ink().current()), css(border), css(Color::accent().current()));
    // Setting the same sheet again would restyle for nothing (and come back here).
    if (m_search->styleSheet() != sheet)
        m_search->setStyleSheet(sheet);
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::PlaceholderText, Color::inkFaint().current());
    if (palette != m_search->palette())
        m_search->setPalette(palette);
    QPalette progress = m_progress->palette();
    progress.setColor(QPalette::WindowText, Color::inkFaint().current());
    if (progress != m_progress->palette())
        m_progress->setPalette(progress);
    m_searchIcon->setIcon(QIcon(Icon::pixmap(QStringLiteral("search-01"), 14, Color::inkFaint().current(),
                                             devicePixelRatioF())));
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::sheet().current());
}
