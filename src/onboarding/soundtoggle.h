#pragma once
// The round switch for the interface sounds in the onboarding window's corner: a speaker icon
// (crossed out while the sounds are off) on a disc of glass: translucent paper with a sheen
// from above, a bright rim where the light falls and a soft shadow below. The glass answers the
// pointer: it brightens under it and swells a little while held, on springs. A click flips the setting
// "uiSounds" and, when the sounds are now on, plays the "granted" sound as a sample.

#include "ui/spring.h"

#include <QAbstractButton>

class SoundToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SoundToggle(QWidget *parent = nullptr);

    // The setting as shown now.
    bool soundsOn() const { return m_on; }
    QString iconName() const;
    // Reads the setting again (another window may have changed it).
    void refresh();

    // How lit the glass is by the pointer (0 to 1) and how far it has swollen (1 at rest).
    qreal hoverAmount() const { return m_hoverAmount; }
    qreal pressScale() const { return m_scale; }
    bool moving() const;

    // The room around the disc kept for its swell and shadow.
    static constexpr int room = 3;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void flip();
    void describe();

    bool m_on = true;
    bool m_hovering = false;
    SpringAnimation m_hover{Spring{0.15, 0.85}};
    SpringAnimation m_press{Spring{0.18, 0.85}};
    qreal m_hoverAmount = 0;
    qreal m_scale = 1;
};
