#pragma once
// Copying a text with a visible confirmation: `CopyConfirmation` keeps the "copied" state for a
// given time after a copy (a second copy within that time does not lengthen it), and
// `CopyButton` is the small secondary button of the onboarding and the settings tabs that puts
// one text on the clipboard and says "Скопировано" for a moment. GUI thread only.

#include "services/clock.h"
#include "ui/buttonstyles.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class CopyConfirmation : public QObject {
    Q_OBJECT
public:
    CopyConfirmation(std::chrono::milliseconds duration, std::shared_ptr<Clock> clock = Clock::steady(),
                     QObject *parent = nullptr);

    bool isOn() const { return m_on; }
    std::chrono::milliseconds duration() const { return m_duration; }
    // Turns the confirmation on; it goes off `duration` after the copy that turned it on.
    void confirm();

Q_SIGNALS:
    void changed(bool on);

private:
    void set(bool on);

    std::chrono::milliseconds m_duration;
    std::shared_ptr<Clock> m_clock;
    bool m_on = false;
    // Counts the times it was turned on: a wake of an earlier time does nothing.
    quint64 m_generation = 0;
};

class CopyButton : public CapsuleButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultConfirmation{1500};
    // The label turns to "Скопировано" and back on this spring.
    static constexpr Spring labelSpring{0.2, 0.85};

    // `title` is shown, `value` copied. An address (a title holding "://") is set in a
    // monospaced font.
    CopyButton(const QString &title, const QString &value, std::shared_ptr<Clock> clock = Clock::steady(),
               std::chrono::milliseconds confirmation = defaultConfirmation, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &value() const { return m_value; }
    // Copies what `source` gives at the moment of each press instead of the fixed value (a text
    // that is made afresh, such as a report).
    void setValueSource(std::function<QString()> source);
    bool copied() const { return m_confirmation->isOn(); }
    static QString copiedText();
    // The icon's side in logical pixels; 0 (the default) makes it as large as the text.
    void setIconPixels(qreal pixels);

private:
    void copy();
    void showCopied(bool copied);

    QString m_title;
    QString m_value;
    std::function<QString()> m_source;
    CopyConfirmation *m_confirmation;
    qreal m_iconPixels = 0;
};
