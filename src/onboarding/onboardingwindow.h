#pragma once
// The first-run window (id "onboarding"), created once by the application object with the one
// onboarding model and opened only through the window hand-off. It is a fixed 880 × 568 with
// only a close button; dragging its background moves it. It shows the current step's screen,
// built afresh on every visit and slid in by the step stage, the step bar at its foot and the
// sound switch in its top-right corner; Tab walks them in that order, from the top. Every showing
// refreshes the permissions once and, once onboarding has been finished before, starts over at
// the welcome step with the stored choices.

#include "onboarding/browserstep.h"
#include "onboarding/onboardingmodel.h"
#include "services/clock.h"

#include <QFuture>
#include <QWidget>

#include <memory>
#include <optional>

class ExtensionLink;
class OnboardingBar;
class Permissions;
class Recorder;
class Setup;
class SoundToggle;
class StepScreen;
class StepStage;
class UnsavedSettingLine;

// What the window is given beside the models; the defaults are the program's own.
struct OnboardingOptions {
    // Times the key test, the copy confirmations, the sounds and the permission rows; none: the
    // steady clock.
    std::shared_ptr<Clock> clock;
    // The extension's record; none: the shared one.
    ExtensionLink *extension = nullptr;
    // Where the browser step finds the extension folder and the browsers; none: the installed
    // program's.
    std::optional<BrowserStep::Places> browser;
};

class OnboardingWindow : public QWidget {
    Q_OBJECT
public:
    using Options = OnboardingOptions;

    static inline const QString id = QStringLiteral("onboarding");
    static constexpr int contentWidth = 880;
    static constexpr int contentHeight = 568;

    OnboardingWindow(OnboardingModel &model, Setup &setup, Permissions &permissions, Recorder &recorder,
                     Options options = {}, QWidget *parent = nullptr);
    ~OnboardingWindow() override;

    // Shows the window centred on the screen (the first time) and brings it forward.
    void open();

    OnboardingModel &model() { return m_model; }
    StepScreen *screen() const;
    StepStage *stage() const { return m_stage; }
    OnboardingBar *bar() const { return m_bar; }
    // The line that says a choice was not kept; hidden until one is not.
    UnsavedSettingLine *unsaved() const { return m_unsaved; }
    SoundToggle *soundToggle() const { return m_sound; }

    // Return in the window where no button has the keyboard: the screen's own default button,
    // else the bar's. A button that has the keyboard takes Return itself, as it takes Space
    // (ButtonKeys): "Назад" goes back.
    void pressReturn();
    // Ends every running transition and entry animation (pictures and tests).
    void settle();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showStep(OnboardingModel::Step step, bool animate);
    StepScreen *makeScreen(OnboardingModel::Step step);

    OnboardingModel &m_model;
    Setup &m_setup;
    Permissions &m_permissions;
    Recorder &m_recorder;
    std::shared_ptr<Clock> m_clock;
    ExtensionLink &m_extension;
    std::optional<BrowserStep::Places> m_browser;
    StepStage *m_stage;
    OnboardingBar *m_bar;
    UnsavedSettingLine *m_unsaved;
    SoundToggle *m_sound;
    std::optional<OnboardingModel::Step> m_shown;
    bool m_restarting = false;
    QFuture<void> m_refresh;
};
