#pragma once
// The fourth screen: where speech is recognised (the cloud service or this computer), stored at
// once; under the cloud option, the address of the user's own cloud service; and one row with the
// components this computer needs (uv, ffmpeg and the engine's prepared environment): it installs
// what is missing on request, shows the installation's progress and its failure, and offers a
// retry. Without uv, which the program cannot install, the row names the command that does. The
// installation belongs to the model and goes on when the user moves to another step; the row
// shows whatever state the model has reached.

#include "onboarding/onboardingmodel.h"
#include "onboarding/steplayout.h"
#include "onboarding/stepscreen.h"

class CapsuleButton;
class CloudAddressField;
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
        // The command that gets a missing tool, as it is typed.
        std::optional<QString> command;
        Trailing trailing = Trailing::Install;
    };
    // `address`: a usable cloud address is set; `ready`: the components are in place.
    static Look look(bool cloud, bool address, const OnboardingModel::Job &job, bool hasUV, bool ready);

    explicit EngineStep(OnboardingModel &model, QWidget *parent = nullptr);

    // What is shown now.
    const Look &shown() const { return m_look; }
    StepLayout *layout() const { return m_layout; }
    SegmentedPicker *picker() const { return m_picker; }
    // The address of the cloud service; shown only while the cloud is chosen.
    CloudAddressField *address() const { return m_address; }
    QWidget *addressPanel() const { return m_addressPanel; }
    // The command line under the row's error (empty while hidden).
    QString command() const;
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
    QWidget *m_addressPanel;
    CloudAddressField *m_address;
    ThemedLabel *m_why;
    QWidget *m_progress;
    class ElidedDetail *m_detail;
    Paragraph *m_error;
    ThemedLabel *m_command;
    FadingSlot *m_trailing;
};
