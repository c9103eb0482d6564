#include "chat/panel/chatpanel.h"

#include "chat/chats.h"
#include "chat/panel/chatparts.h"
#include "chat/panel/messagerow.h"
#include "library/library.h"
#include "library/meeting.h"
#include "player/player.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "settings/settingsroute.h"
#include "ui/appmark.h"
#include "ui/hovercircle.h"
#include "ui/icontile.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/thinscrollbar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

ChatPanel::ChatPanel(Chats *chats, Library *library, Meeting *meeting, Player *player, QWidget *parent)
    : QWidget(parent), m_chats(chats), m_library(library), m_meeting(meeting), m_player(player),
      m_all(Settings::chatAll()), m_seconds(&AppMark::referenceTime), m_copyClock(Clock::steady()),
      m_confirm([this](const QString &address, std::function<void()> open) {
          ChatLinks::confirmInDialog(window(), address, std::move(open));
      }),
      m_open(&ChatLinks::openWithDesktop)
{
    setAccessibleName(QStringLiteral("Чат"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *pages = new QWidget(this);
    m_pages = new QStackedLayout(pages);
    m_empty = new QWidget(pages);
    m_pages->addWidget(m_empty);

    m_area = new QScrollArea(pages);
    // The messages take the keyboard themselves, and the area scrolls to the one that has it:
    // the area is no stop of its own, which a screen reader would meet unnamed.
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->viewport()->setAutoFillBackground(false);
    ThinScrollBar::install(m_area);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_list);
    m_rowsLayout->setContentsMargins(14, 14, 14, 14);
    m_rowsLayout->setSpacing(14);
    m_rowsLayout->addStretch(1);
    m_area->setWidget(m_list);
    m_pages->addWidget(m_area);
    column->addWidget(pages, 1);

    // The composer: the field above a row of the scope, the new conversation and send.
    auto *outer = new QVBoxLayout;
    outer->setContentsMargins(12, 12, 12, 12);
    m_composer = new ComposerBox(this);
    auto *box = new QVBoxLayout(m_composer);
    box->setContentsMargins(6, 6, 6, 6);
    box->setSpacing(4);
    m_field = new ComposerField(m_composer);
    auto *fieldRoom = new QHBoxLayout;
    fieldRoom->setContentsMargins(6, 6, 6, 0);
    fieldRoom->addWidget(m_field);
    box->addLayout(fieldRoom);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_scope = new ScopeMenu(m_composer);
    m_new = new HoverCircleButton(QStringLiteral("bubble-chat-add"), 15, 28, {}, m_composer);
    m_new->setHelp(QStringLiteral("Новый разговор"));
    m_send = new SendButton(m_composer);
    buttons->addWidget(m_scope, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(m_new, 0, Qt::AlignVCenter);
    buttons->addWidget(m_send, 0, Qt::AlignVCenter);
    box->addLayout(buttons);
    outer->addWidget(m_composer);
    column->addLayout(outer);

    m_scope->setAll(m_all);
    connect(m_scope, &ScopeMenu::chosen, this, &ChatPanel::setAll);
    connect(m_field, &ComposerField::submitted, this, &ChatPanel::send);
    connect(m_field, &ComposerField::focusChanged, m_composer, &ComposerBox::setFocused);
    connect(m_field, &QTextEdit::textChanged, this, &ChatPanel::updateComposer);
    connect(m_send, &QAbstractButton::clicked, this, &ChatPanel::send);
    connect(m_new, &QAbstractButton::clicked, this, &ChatPanel::newConversation);

    QScrollBar *bar = m_area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_follow = value >= bar->maximum() - 24; });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_follow)
            followEnd();
    });

    m_caret.setSingleShot(true);
    m_caret.setTimerType(Qt::PreciseTimer);
    connect(&m_caret, &QTimer::timeout, this, &ChatPanel::scheduleCaret);
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, &ChatPanel::scheduleCaret);
    // The provider changes in the settings: when they close, a failure may gain or lose its way
    // there.
    connect(&SettingsRoute::shared(), &SettingsRoute::shownChanged, this, &ChatPanel::refreshProvider);

    if (m_chats) {
        connect(m_chats, &Chats::threadChanged, this, [this](const QString &key) {
            if (key == this->key())
                showThread();
        });
        connect(m_chats, &Chats::messageChanged, this, &ChatPanel::messageChanged);
        connect(m_chats, &Chats::busyChanged, this, [this](const QString &key) {
            if (key == this->key()) {
                updateRows();
                updateComposer();
            }
        });
    }
    showThread();
}

ChatPanel::~ChatPanel() = default;

QString ChatPanel::key() const
{
    return m_all || !m_meeting ? QString() : m_meeting->folder();
}

void ChatPanel::setAll(bool all)
{
    Settings::setChatAll(all);
    if (m_all == all)
        return;
    m_all = all;
    m_scope->setAll(all);
    // Another thread: its rows are made afresh, and it opens at its end.
    for (MessageRow *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    m_follow = true;
    showThread();
}

QList<ChatPanel::Suggestion> ChatPanel::suggestions(bool all)
{
    if (all)
        return {{QStringLiteral("Что обсуждали на этой неделе?"), QStringLiteral("calendar-03")},
                {QStringLiteral("Какие задачи на мне?"), QStringLiteral("task-done-01")},
                {QStringLiteral("Какие вопросы так и остались открытыми?"), QStringLiteral("help-circle")}};
    return {{QStringLiteral("Что решили?"), QStringLiteral("target-02")},
            {QStringLiteral("Какие задачи на мне?"), QStringLiteral("task-done-01")},
            {QStringLiteral("О чём спорили?"), QStringLiteral("chatting-01")}};
}

QList<Meeting *> ChatPanel::about() const
{
    if (!m_all)
        return m_meeting ? QList<Meeting *>{m_meeting.data()} : QList<Meeting *>{};
    QList<Meeting *> meetings;
    if (m_library)
        for (Meeting *meeting : m_library->meetings())
            if (meeting->state().isDone() || meeting->summary())
                meetings.append(meeting);
    return meetings;
}

void ChatPanel::ask(const QString &question)
{
    if (!m_chats || m_chats->isBusy(key()))
        return;
    const QSet<QString> me = m_library ? m_library->me() : m_meeting ? m_meeting->me() : QSet<QString>();
    m_follow = true;
    m_chats->ask(question, key(), about(), me);
}

bool ChatPanel::canSend() const
{
    return m_chats && !m_chats->isBusy(key()) && !m_field->question().trimmed().isEmpty();
}

void ChatPanel::send()
{
    if (!canSend())
        return;
    const QString question = m_field->question().trimmed();
    ask(question);
    m_field->clear();
}

void ChatPanel::newConversation()
{
    if (m_chats && !m_chats->isBusy(key()))
        m_chats->removeThread(key());
}

void ChatPanel::buildEmptyState()
{
    delete m_empty->layout();
    for (QWidget *child : m_empty->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    auto *column = new QVBoxLayout(m_empty);
    column->setContentsMargins(14, 24, 14, 24);
    column->setSpacing(16);
    column->addStretch(1);
    auto *tile = new IconTile(QStringLiteral("bubble-chat-spark"), Color::accent(), 44, m_empty);
    column->addWidget(tile, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto *title = new ThemedLabel(m_all ? QStringLiteral("Спроси обо всех встречах") : QStringLiteral("Спроси об этой встрече"),
                                  Color::ink(), Font::system(15, QFont::DemiBold), m_empty);
    auto *subtitle = new ThemedLabel(m_all ? QStringLiteral("Отвечу по резюме и стенограммам — назову встречу и время.")
                                           : QStringLiteral("Отвечу по стенограмме — со ссылками на время в записи."),
                                     Color::inkSoft(), Font::system(12), m_empty);
    for (ThemedLabel *label : {title, subtitle}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    column->addLayout(texts);

    auto *chips = new QVBoxLayout;
    chips->setContentsMargins(0, 4, 0, 0);
    chips->setSpacing(8);
    for (const Suggestion &suggestion : suggestions(m_all)) {
        auto *chip = new SuggestionChip(suggestion.text, suggestion.icon, m_empty);
        connect(chip, &QAbstractButton::clicked, this, [this, text = suggestion.text] { ask(text); });
        chips->addWidget(chip, 0, Qt::AlignHCenter);
    }
    column->addLayout(chips);
    column->addStretch(1);
    for (QWidget *child : m_empty->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->show();
}

QList<SuggestionChip *> ChatPanel::chips() const
{
    return m_empty->findChildren<SuggestionChip *>();
}

QList<MessageRow *> ChatPanel::rows() const
{
    QList<MessageRow *> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto *row = qobject_cast<MessageRow *>(m_rowsLayout->itemAt(i)->widget()))
            out.append(row);
    return out;
}

void ChatPanel::showThread()
{
    const QList<ChatMessage> thread = m_chats ? m_chats->thread(key()) : QList<ChatMessage>();
    if (thread.isEmpty()) {
        for (MessageRow *row : std::as_const(m_rows))
            delete row;
        m_rows.clear();
        buildEmptyState();
        m_pages->setCurrentWidget(m_empty);
        updateComposer();
        scheduleCaret();
        return;
    }
    QHash<QUuid, MessageRow *> kept;
    for (const ChatMessage &message : thread) {
        MessageRow *row = m_rows.take(message.id);
        if (!row) {
            row = new MessageRow(message, m_copyClock, m_list);
            connect(row, &MessageRow::linkActivated, this, &ChatPanel::activateLink);
        }
        kept.insert(message.id, row);
    }
    for (MessageRow *row : std::as_const(m_rows))
        delete row;
    m_rows = kept;
    // In thread order, above the stretch that keeps a short thread at the top.
    for (qsizetype i = 0; i < thread.size(); ++i) {
        MessageRow *row = m_rows.value(thread.at(i).id);
        m_rowsLayout->removeWidget(row);
        m_rowsLayout->insertWidget(int(i), row);
        row->show();
    }
    m_pages->setCurrentWidget(m_area);
    updateRows();
    updateComposer();
    if (m_follow)
        followEnd();
}

void ChatPanel::messageChanged(const QString &key, const QUuid &id)
{
    if (key != this->key() || !m_chats)
        return;
    MessageRow *row = m_rows.value(id);
    if (!row)
        return;
    const QList<ChatMessage> thread = m_chats->thread(key);
    // The answer that changes is nearly always the last.
    for (qsizetype i = thread.size() - 1; i >= 0; --i) {
        if (thread.at(i).id == id) {
            const bool streaming = m_chats->isBusy(key) && i == thread.size() - 1;
            row->setMessage(thread.at(i), streaming, !m_all && m_player);
            break;
        }
    }
}

void ChatPanel::updateRows()
{
    if (!m_chats)
        return;
    const QList<ChatMessage> thread = m_chats->thread(key());
    const bool busy = m_chats->isBusy(key());
    for (qsizetype i = 0; i < thread.size(); ++i)
        if (MessageRow *row = m_rows.value(thread.at(i).id))
            row->setMessage(thread.at(i), busy && i == thread.size() - 1, !m_all && m_player);
    scheduleCaret();
}

void ChatPanel::flush()
{
    for (MessageRow *row : std::as_const(m_rows))
        row->flush();
}

void ChatPanel::updateComposer()
{
    const bool busy = m_chats && m_chats->isBusy(key());
    const bool empty = !m_chats || m_chats->thread(key()).isEmpty();
    const QString placeholder = m_all ? QStringLiteral("Вопрос обо всех встречах") : QStringLiteral("Вопрос об этой встрече");
    m_field->setPlaceholderText(placeholder);
    // The placeholder is gone once something is typed; the name a screen reader gives stays.
    m_field->setAccessibleName(placeholder);
    m_send->setEnabled(canSend());
    m_new->setVisible(!empty);
    m_new->setEnabled(!busy);
}

void ChatPanel::scheduleCaret()
{
    m_caret.stop();
    const bool busy = m_chats && m_chats->isBusy(key());
    MessageRow *streaming = nullptr;
    if (busy)
        for (MessageRow *row : rows())
            if (row->streaming())
                streaming = row;
    if (!streaming)
        return;
    if (ReduceMotion::isOn()) {
        streaming->setCaret(true);
        return;
    }
    // Shown in even half-seconds of the wall clock, so every caret blinks in step.
    const double halves = m_seconds() * 2;
    streaming->setCaret(qint64(std::floor(halves)) % 2 == 0);
    const double untilNext = (std::floor(halves) + 1 - halves) * 500;
    m_caret.start(std::max(1, int(std::ceil(untilNext))));
}

void ChatPanel::followEnd()
{
    QScrollBar *bar = m_area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ChatPanel::activateLink(const QString &href)
{
    const ChatLinks::Decision decision = ChatLinks::decide(href);
    switch (decision.action) {
    case ChatLinks::Action::Seek:
        // Without a player the link is taken and nothing happens.
        if (m_player)
            m_player->seek(decision.seconds, true);
        break;
    case ChatLinks::Action::Confirm: {
        const QUrl url(href);
        m_confirm(url.toString(), [open = m_open, url] { open(url); });
        break;
    }
    case ChatLinks::Action::Nothing:
        break;
    }
}

void ChatPanel::refreshProvider()
{
    for (MessageRow *row : std::as_const(m_rows))
        row->refreshProvider();
}

void ChatPanel::setLinkHandlers(ChatLinks::Confirm confirm, ChatLinks::Open open)
{
    m_confirm = std::move(confirm);
    m_open = std::move(open);
}

void ChatPanel::setCopyClock(std::shared_ptr<Clock> clock)
{
    m_copyClock = std::move(clock);
    // Rows take the clock when they are made.
    for (MessageRow *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    showThread();
}

void ChatPanel::setCaretClock(std::function<double()> seconds)
{
    m_seconds = std::move(seconds);
    scheduleCaret();
}

void ChatPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshProvider();
    if (m_follow)
        followEnd();
}
