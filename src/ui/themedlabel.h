#pragma once
// Small pieces the status views share: a plain-text label in a theme colour that follows the
// scheme, a plain text button (accent text, optional icon, pointing-hand cursor), and the small
// circular progress indicator.

#include "ui/theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

// Outside text is shown as it is, never as rich text.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString &text, ThemeColor color, const QFont &font, QWidget *parent = nullptr);
    void setColor(ThemeColor color);

protected:
    void changeEvent(QEvent *event) override;

private:
    void recolor();
    ThemeColor m_color;
};

// A button drawn as its label only: an optional catalogue icon, then the text, in a colour and
// font of its own. Its whole label takes clicks; it shows a focus ring when reached by keyboard.
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    TextButton(const QString &text, const QFont &font, ThemeColor color, QWidget *parent = nullptr);
    void setIconName(const QString &name, qreal size, qreal gap);
    // The icon after the text instead (a link that leaves the program: "Где взять ключ ↗").
    void setIconTrailing(bool trailing);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    ThemeColor m_color;
    QString m_iconName;
    qreal m_iconSize = 0;
    qreal m_gap = 0;
    bool m_iconTrailing = false;
};

// A small circular progress indicator; it spins while shown unless the desktop asks to reduce
// motion.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();
    int m_size;
    int m_step = 0;
    QTimer m_timer;
};
