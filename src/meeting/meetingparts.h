#pragma once
// The meeting page's small pieces: the panel tabs of the toolbar, the edge that resizes the side
// panel, and the note shown in the player bar's place when the audio was removed. GUI thread.

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class SpringAnimation;

// A tab of the side panel: its title beside its icon, on a capsule that shows while selected,
// pressed or hovered. Takes the keyboard focus by Tab; its checked state is its selection.
class PanelTab : public QAbstractButton {
    Q_OBJECT
public:
    PanelTab(const QString &title, const QString &iconName, const QString &help, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // How far the selected look has come: 0 unselected, 1 selected; a spring moves it when the
    // tab is selected or left, unless the desktop asks to reduce motion.
    qreal selectedLook() const { return m_selectedLook; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_hovered = false;
    bool m_drawn = false;
    QString m_iconName;
    qreal m_selectedLook = 0;
    SpringAnimation *m_selection;
};

// The 8-pixel grip on the side panel's leading edge: dragging it left widens the panel.
class PanelEdge : public QWidget {
    Q_OBJECT
public:
    explicit PanelEdge(QWidget *parent = nullptr);

Q_SIGNALS:
    // The drag moved `dx` pixels from where it began (negative: to the left).
    void dragged(qreal dx);
    void released();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<qreal> m_from;
};

// "Звук удалён — прошёл срок хранения. Стенограмма и резюме остаются." with a link to the
// settings where audio retention is set.
class AudioRemovedNote : public QWidget {
    Q_OBJECT
public:
    explicit AudioRemovedNote(QWidget *parent = nullptr);
    static QString text();

protected:
    void paintEvent(QPaintEvent *event) override;
};
