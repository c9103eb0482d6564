#pragma once
// The fourth screen: where speech is recognised (the cloud service or this computer), stored at
// once, and one row with the components this computer needs (uv, ffmpeg and the engine's
// prepared environment): it installs what is missing on request, shows the installation's
// progress and its failure, and offers a retry. The installation belongs to the model and goes
// on when the user moves to another step; the row shows whatever state the model has reached.

#include "onboarding/onboardingmodel.h"
#include "onboarding/steplayout.h"
#include "onboarding/stepscreen.h"

class CapsuleButton;
class FadingSlot;
class Paragraph;
class SegmentedPicker;
class ThemedLabel;

class EngineStep : public StepScreen {
    Q_OBJECT
public:
    // The address of uv's installation page.
    static QUrl uvInstallPage();

    // What the screen shows for one state of the model.
    struct Look {
        enum class Trailing { Working, HowToInstall, Ready, Install, Retry };
        QString subtitle;
        Note note;
        QString why;
        bool running = false;
        std::optional<QString> error;
        Trailing trailing = Trailing::Install;
    };
    static Look look(bool cloud, const OnboardingModel::Job &job, bool hasUV, bool ready);

    explicit EngineStep(OnboardingModel &model, QWidget *parent = nullptr);

    // What is shown now.
    const Look &shown() const { return m_look; }
    StepLayout *layout() const { return m_layout; }
    SegmentedPicker *picker() const { return m_picker; }
    // The control at the end of the row now.
    QWidget *trailing() const;
    // The progress line under the bar (empty while there is none).
    QString detail() const;

private:
    void refresh();
    QWidget *makeTrailing(Look::Trailing trailing);

    OnboardingModel &m_model;
    Look m_look;
    bool m_hasLook = false;
    StepLayout *m_layout;
    SegmentedPicker *m_picker;
    ThemedLabel *m_why;
    QWidget *m_progress;
    class ElidedDetail *m_detail;
    Paragraph *m_error;
    FadingSlot *m_trailing;
};
