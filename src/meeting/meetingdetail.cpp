#include "meeting/meetingdetail.h"

#include "chat/chats.h"
#include "chat/panel/chatpanel.h"
#include "clips/cliproute.h"
#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "library/glossary.h"
#include "meeting/exportmenuitems.h"
#include "meeting/meetingheader.h"
#include "meeting/meetingparts.h"
#include "meeting/meetingprogressview.h"
#include "meeting/notespanel.h"
#include "meeting/statepages.h"
#include "meeting/speakerrenameview.h"
#include "player/player.h"
#include "services/outsidetext.h"
#include "services/regularfile.h"
#include "services/settings.h"
#include "services/workpools.h"
#include "transcript/playerbar.h"
#include "transcript/transcriptfind.h"
#include "transcript/transcriptview.h"
#include "ui/icon.h"
#include "ui/menuaccessible.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>
#include <QtConcurrent>

#include <cmath>

namespace {

// How long a sentence about a failed correction stays in the window.
constexpr double noticeSeconds = 4;

// The removed-audio note: its height, and the paper above and under it.
constexpr int noteHeight = 36;
constexpr int noteTop = 12;
constexpr int noteBottom = 16;

// A plain sheet: the side panel's ground under the chat and the notes.
class Surface : public QWidget {
public:
    Surface(const DynamicColor &color, bool leadingRule, QWidget *parent = nullptr)
        : QWidget(parent), m_color(color), m_rule(leadingRule)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color.current());
        if (m_rule)
            painter.fillRect(QRect(0, 0, 1, height()), Color::rule().current());
    }

private:
    DynamicColor m_color;
    bool m_rule;
};

struct Loaded {
    Meeting::TranscriptRead read;
    // The recording a new run reads is there.
    bool recording = false;
};

Loaded readTranscript(const QString &folder, const QString &source)
{
    return {Meeting::readTranscriptOf(folder), RegularFile::isRegular(source)};
}

QIcon catalogueIcon(const QString &name, qreal side)
{
    QIcon icon;
    for (qreal dpr : {1.0, 2.0})
        icon.addPixmap(Icon::pixmap(name, side, Color::ink().current(), dpr));
    return icon;
}

} // namespace

std::optional<MeetingDetail::Panel> MeetingDetail::panelFromRaw(const QString &raw)
{
    if (raw == QLatin1String("chat"))
        return Panel::Chat;
    if (raw == QLatin1String("notes"))
        return Panel::Notes;
    if (raw == QLatin1String("hidden"))
        return Panel::Hidden;
    return std::nullopt;
}

QString MeetingDetail::rawValue(Panel panel)
{
    switch (panel) {
    case Panel::Chat: return QStringLiteral("chat");
    case Panel::Notes: return QStringLiteral("notes");
    case Panel::Hidden: return QStringLiteral("hidden");
    }
    return {};
}

qreal MeetingDetail::panelMinFor(qreal chatTitle, qreal notesTitle)
{
    // Each tab: padding 10 + icon 15 + spacing 5 + title + padding 10 (and the toolbar's room).
    const qreal wanted = std::max<qreal>(std::ceil(chatTitle + notesTitle + 162), 260);
    // Above the widest panel no width would be valid.
    return std::min(wanted, panelMax);
}

qreal MeetingDetail::panelMin()
{
    static const qreal min = [] {
        const QFontMetricsF metrics(Font::system(13, QFont::Medium));
        return panelMinFor(metrics.horizontalAdvance(QStringLiteral("Чат")),
                           metrics.horizontalAdvance(QStringLiteral("Заметки")));
    }();
    return min;
}

MeetingDetail::Panel MeetingDetail::panelFor(Panel stored, qreal width, qreal min)
{
    return width != 0 && width < min + transcriptMin ? Panel::Hidden : stored;
}

qreal MeetingDetail::widestPanel(qreal width, qreal min)
{
    return width > 0 ? std::min(panelMax, std::max(min, width - transcriptMin)) : panelMax;
}

qreal MeetingDetail::drawnWidth(qreal stored, qreal width, qreal min)
{
    return std::min(std::max(stored, min), widestPanel(width, min));
}

MeetingDetail::MeetingDetail(Meeting *meeting, Library *library, Glossary *glossary, QWidget *parent)
    : MeetingDetail(meeting, library, glossary, nullptr, parent)
{
}

MeetingDetail::MeetingDetail(Meeting *meeting, Library *library, Glossary *glossary, Chats *chats, QWidget *parent)
    : QWidget(parent), m_meeting(meeting), m_library(library), m_glossary(glossary), m_chats(chats),
      m_player(new Player(this)), m_find(new TranscriptFind(this)), m_done(meeting && meeting->state().isDone())
{
    build();
    buildToolbar();
    if (m_meeting) {
        connect(m_meeting, &Meeting::turnsChanged, this, &MeetingDetail::update);
        connect(m_meeting, &Meeting::transcriptProblemChanged, this, &MeetingDetail::update);
        connect(m_meeting, &Meeting::transcriptMissingChanged, this, &MeetingDetail::update);
        connect(m_meeting, &Meeting::stateChanged, this, [this] {
            const bool done = m_meeting->state().isDone();
            if (done != m_done) {
                m_done = done;
                if (isVisible())
                    runLoad();
            }
            update();
        });
        connect(m_meeting, &Meeting::titleChanged, this, [this] { Q_EMIT titleChanged(m_meeting->title()); });
        // A name, a task's mark, notes, a correction or a merge that did not reach the disk
        // would be gone after a restart. The library's notice says so wherever the user is by
        // then: a correction's write may fail after this page has gone. Once for each meeting,
        // whatever number of pages were made for it.
        if (m_library) {
            connect(m_meeting, &Meeting::notSaved, m_library, &Library::tellNotSaved, Qt::UniqueConnection);
            connect(SegmentsWriter::of(*m_meeting), &SegmentsWriter::failed, m_library, &Library::tellNotSaved,
                    Qt::UniqueConnection);
        }
    }
    update();
}

MeetingDetail::~MeetingDetail()
{
    m_player->unload();
    // The toolbar's items live in the main window's toolbar, not under this page.
    delete m_toolbar;
}

void MeetingDetail::setClipRoute(ClipRoute *route)
{
    if (route == m_clips)
        return;
    disconnect(m_clipFollows);
    m_clips = route;
    if (route) {
        // Playback stops while a clip is made, for a new clip only (not when one closes).
        m_clipFollows = connect(route, &ClipRoute::draftChanged, this, [this] {
            if (!m_clips || !m_clips->draft() || m_clips->draft()->id == m_lastClip)
                return;
            m_lastClip = m_clips->draft()->id;
            m_player->pause();
        });
        if (route->draft())
            m_lastClip = route->draft()->id;
    }
    wireClips();
}

void MeetingDetail::wireClips()
{
    if (!m_transcript)
        return;
    if (!m_clips) {
        m_transcript->setClipAction(nullptr);
        return;
    }
    m_transcript->setClipAction([this](qsizetype turn, WordRange words) {
        if (!m_meeting || !m_clips)
            return;
        for (const Turn &t : m_meeting->turns()) {
            if (t.id == turn) {
                ClipRoute::open(*m_meeting, t, {words.first, words.second}, true);
                return;
            }
        }
    });
}

void MeetingDetail::build()
{
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_content = new QWidget(this);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Paper under the transcript and the strip of the removed-audio note alike.
    m_column = new Surface(Color::paper(), false, m_content);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    m_transcript = new TranscriptView(m_meeting, m_player, m_glossary, m_column);
    m_transcript->setFind(m_find);
    column->addWidget(m_transcript);
    wireClips();
    // A speaker's name in the transcript opens the naming popover under it.
    connect(m_transcript, &TranscriptView::renameRequested, this, [this](qsizetype turn, const QRectF &) {
        if (!m_meeting)
            return;
        for (const Turn &t : m_meeting->turns()) {
            if (t.id != turn || !t.speaker)
                continue;
            const QPointer<TranscriptView> view(m_transcript);
            nameSpeaker(*t.speaker, m_transcript->viewport(),
                        [view, turn] { return view ? view->speakerAnchor(turn) : std::nullopt; });
            return;
        }
    });
    connect(m_transcript, &TranscriptView::notice, this, [this](const QString &sentence) {
        if (m_library)
            m_library->notify(sentence, noticeSeconds, Library::NoticeKind::Refused);
    });
    // The bar and the note are made when first shown: a page that opens on a meeting still
    // being processed, or one whose turns come a moment later, makes its first frame without
    // them.
    //
    // Whatever floats at the column's bottom follows the column's own size: a hidden or widened
    // panel, a resized window.
    m_column->installEventFilter(this);
    row->addWidget(m_column, 1);

    // The hidden find shortcut: it works wherever the focus is in the window while the
    // transcript shows.
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), m_column);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, m_find, &TranscriptFind::show);

    m_panel = new Surface(Color::sheet(), true, m_content);
    m_panel->setAccessibleName(QStringLiteral("Боковая панель"));
    auto *panelRoom = new QHBoxLayout(m_panel);
    // The leading rule stays visible beside whatever panel shows.
    panelRoom->setContentsMargins(1, 0, 0, 0);
    m_panels = new QStackedWidget(m_panel);
    panelRoom->addWidget(m_panels);
    if (m_chats) {
        m_chat = new ChatPanel(m_chats, m_library, m_meeting, m_player);
        m_chatPlace = m_chat;
    } else {
        m_chatPlace = new QWidget;
    }
    m_notesPlace = new QWidget;
    m_panels->addWidget(m_chatPlace);
    m_panels->addWidget(m_notesPlace);
    row->addWidget(m_panel);

    m_edge = new PanelEdge(m_content);
    connect(m_edge, &PanelEdge::dragged, this, &MeetingDetail::dragEdge);
    connect(m_edge, &PanelEdge::released, this, &MeetingDetail::releaseEdge);

    m_pages->addWidget(m_content);
    setMinimumWidth(int(transcriptMin));
}

void MeetingDetail::buildToolbar()
{
    m_toolbar = new QWidget;
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    m_actions = new QToolButton(m_toolbar);
    m_actions->setText(QStringLiteral("Действия со встречей"));
    m_actions->setAccessibleName(QStringLiteral("Действия со встречей"));
    m_actions->setToolTip(QStringLiteral("Пересобрать резюме, экспорт и копирование, показать в файловом менеджере"));
    m_actions->setIcon(catalogueIcon(QStringLiteral("more-horizontal"), 18));
    m_actions->setIconSize(QSize(18, 18));
    m_actions->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setAutoRaise(true);
    m_actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // Tool-bar buttons take no focus in Qt by default; these are reached by Tab.
    m_actions->setFocusPolicy(Qt::StrongFocus);
    m_menu = new QMenu(m_actions);
    m_actions->setMenu(m_menu);
    MenuAccessible::markMenuButton(m_actions);
    MenuAccessible::hangFrom(m_menu, m_actions);
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        m_menu->clear();
        if (!m_meeting)
            return;
        QAction *rebuild = m_menu->addAction(catalogueIcon(QStringLiteral("reload"), 16),
                                             QStringLiteral("Пересобрать резюме"));
        const Meeting::State state = m_meeting->state();
        rebuild->setEnabled(!state.isQueued() && !state.isRunning());
        connect(rebuild, &QAction::triggered, this, [this] {
            if (!m_meeting)
                return;
            if (!m_meeting->state().isQueued())
                m_meeting->setState(Meeting::State::queued());
            if (m_library)
                m_library->pump();
        });
        m_menu->addSeparator();
        ExportMenuItems(m_library, m_meeting).addTo(m_menu);
        m_menu->addSeparator();
        QAction *reveal = m_menu->addAction(catalogueIcon(QStringLiteral("folder-open"), 16),
                                            QStringLiteral("Показать в файловом менеджере"));
        connect(reveal, &QAction::triggered, this, [this] {
            if (m_meeting)
                Q_EMIT revealRequested(m_meeting->folder());
        });
    });
    row->addWidget(m_actions);
    row->addSpacing(12);

    m_chatTab = new PanelTab(QStringLiteral("Чат"), QStringLiteral("bubble-chat-spark"),
                             QStringLiteral("Спросить об этой встрече или обо всех"), m_toolbar);
    m_notesTab = new PanelTab(QStringLiteral("Заметки"), QStringLiteral("note-01"),
                              QStringLiteral("Свои заметки к встрече — со временем записи"), m_toolbar);
    connect(m_chatTab, &QAbstractButton::clicked, this, [this] { tab(Panel::Chat); });
    connect(m_notesTab, &QAbstractButton::clicked, this, [this] {
        tab(Panel::Notes);
        // Opened, the notes take the keyboard: writing in them is what comes next.
        if (panel() == Panel::Notes && m_notes && m_notes->editor())
            m_notes->editor()->setFocus(Qt::OtherFocusReason);
    });
    row->addWidget(m_chatTab);
    row->addWidget(m_notesTab);
}

void MeetingDetail::orderTabs()
{
    QWidget *top = window();
    const QList<QWidget *> parts{m_toolbar.data(), m_transcript, m_bar, m_panel};
    QList<QList<QWidget *>> reached(parts.size());
    for (QWidget *widget = top->nextInFocusChain(); widget && widget != top; widget = widget->nextInFocusChain()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget == m_transcript)
            continue;
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (parts.at(i) && parts.at(i)->isAncestorOf(widget)) {
                reached[i] << widget;
                break;
            }
    }
    // Within each part, as read: a widget wholly above another comes first, and on one line the
    // one to the left.
    const auto before = [top](QWidget *one, QWidget *other) {
        const QRect a(one->mapTo(top, QPoint(0, 0)), one->size());
        const QRect b(other->mapTo(top, QPoint(0, 0)), other->size());
        if (a.bottom() < b.top())
            return true;
        if (b.bottom() < a.top())
            return false;
        return a.left() < b.left();
    };
    for (QList<QWidget *> &part : reached) {
        QList<QWidget *> sorted;
        for (QWidget *widget : std::as_const(part)) {
            qsizetype at = 0;
            while (at < sorted.size() && !before(widget, sorted.at(at)))
                ++at;
            sorted.insert(at, widget);
        }
        part = sorted;
    }
    // The turns below the header and the heading with its find button.
    if (m_transcript && (m_transcript->focusPolicy() & Qt::TabFocus))
        reached[1] << m_transcript;
    QWidget *previous = nullptr;
    for (const QList<QWidget *> &part : std::as_const(reached))
        for (QWidget *widget : part) {
            if (previous)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
}

bool MeetingDetail::focusNextPrevChild(bool next)
{
    orderTabs();
    return QWidget::focusNextPrevChild(next);
}

QWidget *MeetingDetail::panelPlace(Panel panel) const
{
    switch (panel) {
    case Panel::Chat: return m_chatPlace;
    case Panel::Notes: return m_notesPlace;
    case Panel::Hidden: break;
    }
    return nullptr;
}

MeetingDetail::Panel MeetingDetail::storedPanel() const
{
    return panelFromRaw(Settings::panel().value_or(QString())).value_or(Panel::Chat);
}

void MeetingDetail::setStoredPanel(Panel panel)
{
    Settings::setPanel(rawValue(panel));
    update();
}

qreal MeetingDetail::storedPanelWidth() const
{
    return Settings::panelWidth().value_or(defaultPanelWidth);
}

MeetingDetail::Panel MeetingDetail::panel() const
{
    return panelFor(storedPanel(), width(), panelMin());
}

qreal MeetingDetail::panelWidth() const
{
    return drawnWidth(storedPanelWidth(), width(), panelMin());
}

void MeetingDetail::tab(Panel panel)
{
    if (this->panel() == panel) {
        setStoredPanel(Panel::Hidden);
        return;
    }
    setStoredPanel(panel);
    if (width() != 0 && width() < panelMin() + transcriptMin)
        makeRoom();
}

void MeetingDetail::dragEdge(qreal dx)
{
    if (!m_dragFrom)
        m_dragFrom = panelWidth();
    const qreal wanted = std::min(std::max(*m_dragFrom - dx, panelMin()), widestPanel(width(), panelMin()));
    Settings::setPanelWidth(wanted);
    update();
}

void MeetingDetail::releaseEdge()
{
    m_dragFrom.reset();
}

Popover *MeetingDetail::nameSpeaker(const QString &label, QWidget *anchor)
{
    return m_meeting ? SpeakerRenameView::open(m_meeting, label, m_player, m_library, anchor) : nullptr;
}

Popover *MeetingDetail::nameSpeaker(const QString &label, QWidget *host, Popover::Anchor anchor)
{
    return m_meeting ? SpeakerRenameView::open(m_meeting, label, m_player, m_library, host, std::move(anchor))
                     : nullptr;
}

void MeetingDetail::makeRoom()
{
    QWidget *window = this->window();
    if (!window || !window->isWindow())
        return;
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    const QRect frame = window->geometry();
    const qreal needed = std::min(std::max(storedPanelWidth(), panelMin()), panelMax) + transcriptMin + frame.width()
        - width();
    const int newWidth = int(std::min<qreal>(visible.width(), std::ceil(needed)));
    // Wayland lets no client place its window: the size is all it can ask for.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        window->resize(newWidth, frame.height());
        return;
    }
    const int newX = std::max(visible.left(), std::min(visible.right() + 1 - newWidth, frame.left()));
    window->setGeometry(newX, frame.top(), newWidth, frame.height());
}

bool MeetingDetail::awaitingTurns() const
{
    return m_meeting && !m_readOnce && m_meeting->state().isDone() && !m_meeting->isSilent();
}

QWidget *MeetingDetail::statePage() const
{
    QWidget *current = m_pages->currentWidget();
    return current == m_content ? nullptr : current;
}

void MeetingDetail::showState()
{
    if (!m_meeting)
        return;
    const Meeting::State &state = m_meeting->state();
    QWidget *page = nullptr;
    if (state.isFailed()) {
        if (!m_failedPage) {
            m_failedPage = new MeetingFailedView(m_meeting, m_library, state.message, this);
            m_pages->addWidget(m_failedPage);
        }
        m_failedPage->setMessage(state.message);
        page = m_failedPage;
    } else if (state.isDone() && (m_meeting->transcriptProblem() || m_meeting->transcriptMissing())) {
        // Processed, so it waits in no queue: the file is there and does not read, or is gone.
        if (!m_unreadablePage) {
            m_unreadablePage = new MeetingUnreadableView(m_meeting, m_library, this);
            m_pages->addWidget(m_unreadablePage);
        }
        if (const std::optional<QString> &problem = m_meeting->transcriptProblem())
            m_unreadablePage->setProblem(*problem, m_recording);
        else
            m_unreadablePage->setMissing(m_recording);
        page = m_unreadablePage;
    } else if (m_meeting->isSilent()) {
        if (!m_silentPage) {
            m_silentPage = new MeetingSilentView(m_meeting, m_library, this);
            m_pages->addWidget(m_silentPage);
        }
        page = m_silentPage;
    } else {
        if (!m_progressPage) {
            m_progressPage = new MeetingProgressView(m_meeting, m_library, this);
            m_pages->addWidget(m_progressPage);
        }
        page = m_progressPage;
    }
    m_pages->setCurrentWidget(page);
}

void MeetingDetail::update()
{
    const bool turns = m_meeting && !m_meeting->turns().isEmpty();
    // A processed meeting whose transcript is on its way shows its page with the header, and
    // the heading says the text is being read, rather than the queue's page, which it is not in.
    const bool reading = !turns && awaitingTurns();
    if (turns || reading) {
        if (!m_header) {
            m_header = new MeetingHeader(m_meeting, m_library);
            // A participant chip opens the naming popover under itself.
            connect(m_header, &MeetingHeader::renameRequested, this,
                    [this](const QString &label, QWidget *chip) { nameSpeaker(label, chip); });
            m_transcript->setHeader(m_header);
        }
        m_pages->setCurrentWidget(m_content);
    } else {
        showState();
    }
    m_transcript->setReading(reading);
    m_toolbar->setVisible(turns);

    const Panel shown = panel();
    if ((turns || reading) && shown == Panel::Notes && !m_notes) {
        m_notes = new NotesPanel(m_player);
        m_notes->setMeeting(m_meeting);
        const int index = m_panels->indexOf(m_notesPlace);
        m_panels->insertWidget(index, m_notes);
        m_panels->removeWidget(m_notesPlace);
        delete m_notesPlace;
        m_notesPlace = m_notes;
    }
    m_panel->setVisible(shown != Panel::Hidden);
    m_edge->setVisible(shown != Panel::Hidden);
    m_panel->setFixedWidth(int(std::round(panelWidth())));
    if (QWidget *place = panelPlace(shown))
        m_panels->setCurrentWidget(place);
    m_chatTab->setChecked(shown == Panel::Chat);
    m_notesTab->setChecked(shown == Panel::Notes);

    const bool removed = m_meeting && m_meeting->state().isDone() && !m_meeting->hasAudio();
    if (turns && removed && !m_removed)
        m_removed = new AudioRemovedNote(m_column);
    if (turns && !removed && !m_bar) {
        m_bar = new PlayerBar(m_meeting, m_player, m_column);
        m_bar->setTipLayer(m_column);
    }
    if (m_removed)
        m_removed->setVisible(turns && removed);
    if (m_bar)
        m_bar->setVisible(turns && !removed);
    // The player bar floats over the transcript's bottom: the last row scrolls above it, and
    // under the bar the text fades into the paper. The note has a strip of its own under the
    // transcript: a low window's first rows (the tip among them) would stand under it unfaded.
    const bool noteShown = m_removed && m_removed->isVisibleTo(m_column);
    m_column->layout()->setContentsMargins(0, 0, 0, noteShown ? noteTop + noteHeight + noteBottom : 0);
    if (m_bar && m_bar->isVisibleTo(m_column)) {
        m_transcript->setBottomRoom(PlayerBar::topRoom + PlayerBar::rowHeight + PlayerBar::bottomRoom);
        m_transcript->setBottomFade(PlayerBar::topRoom + PlayerBar::rowHeight + PlayerBar::bottomRoom);
    } else {
        m_transcript->setBottomRoom(noteShown ? 0 : noteHeight + noteBottom);
        m_transcript->setBottomFade(0);
    }
    if (m_meeting)
        setWindowTitle(OutsideText::cut(m_meeting->title()));
    placeBottom();
    orderTabs();
}

QWidget *MeetingDetail::bottomElement() const
{
    if (m_bar && m_bar->isVisibleTo(m_column))
        return m_bar;
    if (m_removed && m_removed->isVisibleTo(m_column))
        return m_removed;
    return nullptr;
}

QRect MeetingDetail::bottomPlace(const QRect &column, const QSize &wanted, int side, int bottom)
{
    const int width = std::max(0, std::min(wanted.width(), column.width() - 2 * side));
    return {column.left() + (column.width() - width) / 2, column.top() + column.height() - bottom - wanted.height(),
            width, wanted.height()};
}

bool MeetingDetail::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_column && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeBottom();
    return QWidget::eventFilter(watched, event);
}

void MeetingDetail::placeBottom()
{
    // From the column as it is now, in its own coordinates: the one place for whatever sits
    // at its bottom.
    const QRect column = m_column->rect();
    if (m_bar && m_bar->isVisibleTo(m_column)) {
        const QRect row = bottomPlace(column, QSize(PlayerBar::rowMax, PlayerBar::rowHeight), PlayerBar::sideRoom,
                                      PlayerBar::bottomRoom);
        m_bar->setGeometry(row.marginsAdded(m_bar->contentsMargins()));
        m_bar->raise();
    }
    if (m_removed && m_removed->isVisibleTo(m_column)) {
        m_removed->setGeometry(bottomPlace(column, QSize(m_removed->sizeHint().width(), noteHeight), 16, noteBottom));
        m_removed->raise();
    }
    if (m_edge->isVisible()) {
        m_content->layout()->activate();
        m_edge->setGeometry(m_panel->x() - 4, 0, 8, m_content->height());
        m_edge->raise();
    }
}

void MeetingDetail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

void MeetingDetail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_meeting)
        Q_EMIT titleChanged(m_meeting->title());
    if (!event->spontaneous())
        runLoad();
    orderTabs();
}

void MeetingDetail::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        ++m_loads; // a read still on its way is for a page that went
        m_player->unload();
    }
}

void MeetingDetail::runLoad()
{
    if (!m_meeting)
        return;
    const quint64 run = ++m_loads;
    m_meeting->markSeen();
    const QString folder = m_meeting->folder();
    const QString source = m_meeting->meta().source;
    const SegmentsWriter *writer = SegmentsWriter::of(*m_meeting);
    const quint64 edits = writer->added();
    // The watcher goes with the page, and a newer run makes its result stale.
    auto *watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run, folder, writer, edits] {
        watcher->deleteLater();
        if (run != m_loads || !m_meeting)
            return;
        m_readOnce = true;
        // A correction made while the file was read is newer than what was read: the meeting's
        // own turns show it, and the file's are taken once it is written.
        const bool current = !writer->isWriting() && writer->added() == edits;
        const Loaded result = watcher->result();
        const Meeting::TranscriptRead &read = result.read;
        m_recording = result.recording;
        if (read.transcript && current)
            m_meeting->load(read.transcript->turns, read.transcript->index);
        m_meeting->setTranscriptProblem(read.problem);
        m_meeting->setTranscriptMissing(read.missing);
        // Before processing there is no transcript yet; after it, none is a loss.
        if (read.missing && m_meeting->state().isDone())
            Meeting::logMissingTranscript(folder);
        // Without turns (none read, or none in the file) the state's own page takes over.
        if (m_meeting->turns().isEmpty())
            update();
        QList<double> cues;
        cues.reserve(m_meeting->turns().size());
        for (const Turn &turn : m_meeting->turns())
            cues.append(turn.start);
        m_player->load(folder, cues);
        Q_EMIT loaded();
    });
    watcher->setFuture(QtConcurrent::run(WorkPools::bulk(), readTranscript, folder, source));
}
