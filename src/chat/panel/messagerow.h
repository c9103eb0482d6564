#pragma once
// One message of a chat thread. A question is white text on an accent bubble at the trailing
// side; an answer is a card: "Читаю записи…" while it is empty, the rendered answer with a
// blinking caret while it streams and a copy button once it is done, or the error with what
// had arrived above it and, when a key is missing, the way to the settings. Texts are shown as
// plain text or as the rendered document, never as HTML, and every text can be selected.
// A growing answer is rendered again at most about thirty times a second. GUI thread only.

#include "chat/chats.h"
#include "services/clock.h"

#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Assistant {
class AnswerDocument;
}
class AppMark;
class CapsuleButton;
class AnswerCopyButton;
class QVBoxLayout;

// A text that shows all of itself at the width it gets, selectable, with no frame, no
// background and no scroll bars of its own; the page around it scrolls. Its height follows its
// document at the width it has (never asked for other widths, which would lay a long answer
// out again for nothing). It never loads anything a document names.
class SelectableText : public QTextBrowser {
    Q_OBJECT
public:
    explicit SelectableText(QWidget *parent = nullptr);

    void setPlain(const QString &text, const QFont &font, qreal lineSpacing);
    // Takes the document and lays it out with `lineSpacing` between lines.
    void setRendered(std::unique_ptr<QTextDocument> document, const QFont &font, qreal lineSpacing);
    // Shows a document that someone else keeps, and follows it as it changes.
    void follow(QTextDocument *document, const QFont &font);
    void setColor(const QColor &color);
    // Who wrote the text, as a screen reader says it before the text; none: the text alone.
    void setAuthor(const QString &author) { m_author = author; }
    const QString &author() const { return m_author; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant loadResource(int type, const QUrl &name) override;

Q_SIGNALS:
    // A link was activated, by mouse or keyboard, with its address as the document holds it:
    // QUrl would read the host of "talvoren-time://65" as the address 0.0.0.65.
    void linkActivated(const QString &href);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void adopt(QTextDocument *document, qreal lineSpacing);
    void fitHeight();
    QString written(const QUrl &url) const;

    std::unique_ptr<QTextDocument> m_owned;
    QString m_pressed;
    QString m_author;
    // As wide as a plain text's longest line wants; none for a rendered document, which takes
    // the width it is given.
    qreal m_natural = 0;
    QMetaObject::Connection m_sizes;
};

class MessageRow : public QWidget {
    Q_OBJECT
public:
    // `clock` times the copy button's confirmation.
    MessageRow(const ChatMessage &message, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);
    ~MessageRow() override;

    const ChatMessage &message() const { return m_message; }
    bool streaming() const { return m_streaming; }
    bool timecodes() const { return m_timecodes; }

    // A new state of the message; the row redraws when something it shows changed.
    void setMessage(const ChatMessage &message, bool streaming, bool timecodes);
    // The caret's phase while streaming: shown, or taking its room unseen.
    void setCaret(bool on);
    // The settings button follows the provider chosen now.
    void refreshProvider();
    // Renders a pending change now rather than at the next frame.
    void flush();

    // What the row shows, for tests: "question", "waiting", "answer" or "failed".
    QString shows() const { return m_shows; }
    SelectableText *text() const { return m_text; }
    SelectableText *errorText() const { return m_error; }
    SelectableText *receivedText() const { return m_received; }
    AnswerCopyButton *copyButton() const { return m_copy; }
    CapsuleButton *settingsButton() const { return m_settings; }
    AppMark *mark() const { return m_mark; }
    // The caret's characters at the end of the answer: " ▍".
    static QString caret();

Q_SIGNALS:
    // A link in the answer was activated, as written in it.
    void linkActivated(const QString &href);

protected:
    void changeEvent(QEvent *event) override;

private:
    // Whether `message` is this row's answer grown by a new end.
    bool grows(const ChatMessage &message) const;
    void render();
    void build(const QString &shows);
    void paintCaret();

    ChatMessage m_message;
    bool m_streaming = false;
    bool m_timecodes = false;
    bool m_caretOn = true;
    std::shared_ptr<Clock> m_clock;
    QTimer m_frame;
    QString m_shows;
    // The answer as it grows, and whether it was made with time codes.
    std::unique_ptr<Assistant::AnswerDocument> m_answer;
    bool m_answerTimecodes = false;

    QVBoxLayout *m_content = nullptr;
    QWidget *m_card = nullptr;
    SelectableText *m_text = nullptr;
    SelectableText *m_error = nullptr;
    SelectableText *m_received = nullptr;
    AnswerCopyButton *m_copy = nullptr;
    CapsuleButton *m_settings = nullptr;
    AppMark *m_mark = nullptr;
};
