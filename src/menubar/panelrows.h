#pragma once
// The menu panel's small parts: the clickable full-width row, the footer's menu rows, the
// recent and processing meeting rows, the warning plaque, the quiet capsule button and the
// key hint. They own nothing: they show the meeting they are given and call the action they
// are given. Meeting titles and summaries come from outside and are shown as plain text.
// GUI thread only.

#include "ui/spring.h"
#include "ui/themedlabel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Icon;
class Meeting;
class QHBoxLayout;

// A colour at an opacity, clamped to 0…1 (the panel's fills and dots fade on springs that overshoot).
QColor withAlpha(QColor color, qreal alpha);

// A button that fills its shape at a level: one while pressed, another while the pointer is
// over it (reached on a short spring), another at rest.
class FillButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Levels {
        qreal rest;
        qreal hovered;
        qreal pressed;
    };
    FillButton(Levels levels, QWidget *parent = nullptr);

    // The fill's opacity now.
    qreal fill() const;
    bool hovered() const { return m_hovered; }

protected:
    bool event(QEvent *event) override;

private:
    void setHovered(bool hovered);

    Levels m_levels;
    bool m_hovered = false;
    SpringAnimation m_hover;
    qreal m_hoverAmount = 0;
};

// A whole-width row that takes clicks anywhere in its rectangle, with a rounded fill while
// hovered or pressed.
class PanelRow : public FillButton {
    Q_OBJECT
public:
    PanelRow(const QString &help, std::function<void()> action, QWidget *label, QWidget *parent = nullptr);

    QWidget *label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_label;
};

// A text on one line, cut with an ellipsis (at the end, or in the middle) when it does not fit.
class ElidedLabel : public ThemedLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString &text, ThemeColor color, const QFont &font, Qt::TextElideMode mode = Qt::ElideRight,
                QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_full;
    Qt::TextElideMode m_mode;
};

// A footer row: icon, title and, when given, the key hint.
class MenuItem : public QWidget {
    Q_OBJECT
public:
    MenuItem(const QString &icon, const QString &title, const std::optional<QString> &shortcut,
             QWidget *parent = nullptr);
};

// One of the recent finished meetings: its title and time, and the summary's first short point
// with the speakers' names in place of their labels.
class RecentRow : public QWidget {
    Q_OBJECT
public:
    explicit RecentRow(Meeting &meeting, QWidget *parent = nullptr);

    // The first short point as shown; none without one.
    static std::optional<QString> firstPoint(const Meeting &meeting);

    QString titleText() const;
    QString stampText() const;
    std::optional<QString> pointText() const;

    // Reads the meeting again; the time label against the clock now.
    void refresh();

private:
    QPointer<Meeting> m_meeting;
    ElidedLabel *m_title;
    ThemedLabel *m_stamp;
    ElidedLabel *m_point;
};

// The meeting being transcribed: title, percentage, progress bar and stage.
class ProcessingRow : public QWidget {
    Q_OBJECT
public:
    ProcessingRow(Meeting &meeting, int queued, QWidget *parent = nullptr);

    // The status line: the stage's words, and the queue after them.
    static QString status(const QString &stage, int queued);

    void setQueued(int queued);
    QString percentText() const;
    QString statusText() const;
    qreal barProgress() const { return m_progress; }

private:
    class Bar;
    void refresh();

    QPointer<Meeting> m_meeting;
    int m_queued;
    qreal m_progress = 0;
    ElidedLabel *m_title;
    ThemedLabel *m_percent;
    Bar *m_bar;
    ElidedLabel *m_status;
};

// A capsule button in a quiet fill, or in a tint's colour; the panel's secondary buttons.
class QuietButton : public FillButton {
    Q_OBJECT
public:
    QuietButton(const QString &text, std::optional<ThemeColor> tint = std::nullopt, QWidget *parent = nullptr);

    // An icon of the catalogue before the text, centred with it across the width.
    void setIconName(const QString &name);
    void setFullWidth(bool full) { m_fullWidth = full; updateGeometry(); }
    const std::optional<ThemeColor> &tint() const { return m_tint; }
    // The capsule's fill colour now.
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<ThemeColor> m_tint;
    QString m_iconName;
    bool m_fullWidth = false;
};

// A box that warns: icon, title, wrapping selectable text, and an action at its full size.
class Plaque : public QWidget {
    Q_OBJECT
public:
    Plaque(const QString &icon, ThemeColor tint, const QString &title, const QString &text, QWidget *action,
           QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &text);
    QString title() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_tint;
    ThemedLabel *m_title;
    ThemedLabel *m_text;
};

// The key hint inside a button.
class Shortcut : public ThemedLabel {
    Q_OBJECT
public:
    explicit Shortcut(const QString &keys, QWidget *parent = nullptr);
};
