#pragma once
// The bar at the foot of the onboarding window: the progress dots in the middle, the back button
// on the left (on every step but the first) and, on the right, the control that goes on: "Дальше"
// or "Пропустить" as the step's conditions stand at this moment (permissions granted, a key
// typed, the extension heard from), or nothing on the welcome and done steps, which have their
// own buttons. A cloud chosen without its address holds "Дальше" until the address is set; a key
// the password store refused offers "Пропустить" beside it. Return presses what the table says;
// Ctrl+[ goes back.

#include "onboarding/onboardingmodel.h"

#include <QWidget>

class CapsuleButton;
class ExtensionLink;
class Permissions;
class QGraphicsOpacityEffect;
class QShortcut;
class Setup;
class SpringAnimation;

// The row of step dots: the current step's dot is long and dark, the ones before it half dark.
// When the step changes the long dot slides and stretches to its new place.
class StepDots : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal height = 6;
    static constexpr qreal shortWidth = 6;
    static constexpr qreal longWidth = 22;
    static constexpr qreal gap = 7;

    explicit StepDots(int current, QWidget *parent = nullptr);

    void setCurrent(int current);
    int current() const { return m_current; }
    // The highlight stands on the current step at once.
    void settle();
    // Where the highlight stands now (between two steps while it moves).
    qreal position() const { return m_position; }
    // The dots at highlight position `position`: each dot's rectangle and the ink's opacity.
    struct Dot {
        QRectF rect;
        qreal opacity;
    };
    static QList<Dot> dots(qreal position);
    // The highlight's rectangle at `position`.
    static QRectF highlight(qreal position);
    static QString label(int current);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_current;
    qreal m_position;
    SpringAnimation *m_slide;
};

class OnboardingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 76;

    // The control on the right for one state of the step's conditions.
    struct Action {
        enum class Kind { None, Next, Skip };
        Kind kind = Kind::None;
        QString help;
        // Whether Return presses it.
        bool onReturn = false;
        // "Дальше" is shown but cannot be pressed yet; `help` says why.
        bool held = false;
        // "Пропустить" stands beside "Дальше", with `skipHelp` as its tool tip.
        bool skipToo = false;
        QString skipHelp;
        friend bool operator==(const Action &, const Action &) = default;
    };
    // What the control depends on.
    struct Conditions {
        // The microphone and the system sound are both granted.
        bool recording = false;
        // The key field holds something besides white space.
        bool hasKey = false;
        // Speech is recognised by the cloud service.
        bool cloudRecognition = false;
        // The summary step's provider is the cloud service.
        bool cloudSummaries = false;
        // A usable address of the cloud service is set.
        bool cloudAddress = false;
        // The password store refused the key the last time it was to be stored.
        bool keyRefused = false;
        // The extension has made contact.
        bool extension = false;
    };
    static Action action(OnboardingModel::Step step, const Conditions &conditions);
    static QString nextHelp();

    OnboardingBar(OnboardingModel &model, Permissions &permissions, Setup &setup, ExtensionLink &extension,
                  QWidget *parent = nullptr);

    // What the bar offers now.
    Action current() const { return m_action; }
    StepDots *dots() const { return m_dots; }
    CapsuleButton *backButton() const { return m_back; }
    CapsuleButton *nextButton() const { return m_next; }
    CapsuleButton *skipButton() const { return m_skip; }
    // Whether the back button is offered (it may still be fading).
    bool backShown() const { return m_backShown; }

    // Return pressed in the window: next or skip when the table gives Return to them. False when
    // the bar does nothing.
    bool pressReturn();
    // Ends the bar's motions at once.
    void settle();
    void back();
    void next();
    void skip();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void showBack(bool shown);

    OnboardingModel &m_model;
    Permissions &m_permissions;
    Setup &m_setup;
    ExtensionLink &m_extension;
    Action m_action;
    StepDots *m_dots;
    CapsuleButton *m_back;
    CapsuleButton *m_next;
    CapsuleButton *m_skip;
    QShortcut *m_backKey;
    QGraphicsOpacityEffect *m_backOpacity;
    SpringAnimation *m_backFade;
    bool m_backShown = false;
};
