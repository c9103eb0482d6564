#pragma once
// The round switch for the interface sounds in the onboarding window's corner: a speaker icon
// (crossed out while the sounds are off) on a translucent disc. A click flips the setting
// "uiSounds" and, when the sounds are now on, plays the "granted" sound as a sample.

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
};
