#pragma once
// The last screen: a short celebration, four cards that sum up the set-up (recording
// permissions, recognition, summaries, speaker names) and lead back to the step that fixes
// what is not set up, the auto-record switch, and the button that ends onboarding: it stores
// the switch through the recorder, marks onboarding done, closes the window and asks for the
// main window. The cards say only what is really in place: a cloud without its address or a
// missing tool is named as such, and nothing is promised that cannot happen.

#include "onboarding/onboardingmodel.h"
#include "onboarding/stepscreen.h"

#include <QAbstractButton>

class CapsuleButton;
class ExtensionLink;
class Permissions;
class Recorder;
class ThemedLabel;
class ToggleSwitch;

class DoneStep : public StepScreen {
    Q_OBJECT
public:
    // The done sound plays this long after the screen comes up.
    static constexpr std::chrono::milliseconds soundDelay{150};

    // One summary card.
    struct Card {
        QString icon;
        QString title;
        bool ok = false;
        QString state;
        OnboardingModel::Step fix = OnboardingModel::Step::Welcome;
        bool working = false;
        friend bool operator==(const Card &, const Card &) = default;
    };
    struct Facts {
        bool recordingGranted = false;
        // Nothing is granted because no sound server answers at all.
        bool soundServerMissing = false;
        Recognition recognition = Recognition::Cloud;
        // A usable address of the cloud service is set.
        bool cloudAddress = false;
        bool prepared = false;
        // What the engine's tools lack and how to get it, as the setup banner says it; none
        // when they are in place.
        std::optional<QString> missing;
        OnboardingModel::Job job;
        SummaryProvider provider = SummaryProvider::Cloud;
        bool hasSummary = false;
        bool extensionSeen = false;
    };
    static QList<Card> cards(const Facts &facts);
    // The line under the title: where Talvoren is found once the window closes, in the tray when
    // the desktop has a tray host, else in the applications menu.
    static QString whereFound(bool trayHost);
    // Whether summaries will be written: the cloud service while "cloudURL" is set; a provider
    // with a key typed in the field or stored.
    static bool hasSummary(const OnboardingModel &model);

    DoneStep(OnboardingModel &model, Permissions &permissions, Recorder &recorder, ExtensionLink &extension,
             std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    // The cards as shown now.
    const QList<Card> &shown() const { return m_cards; }
    QString whereFoundText() const;
    QList<QAbstractButton *> cardButtons() const { return m_cardButtons; }
    bool autoRecord() const { return m_autoRecord; }
    void setAutoRecord(bool on);
    ToggleSwitch *autoRecordSwitch() const { return m_switch; }
    CapsuleButton *finishButton() const { return m_finish; }
    // The ring's scale and opacity now.
    qreal burstScale() const;
    qreal burstOpacity() const;

    // Ends onboarding: stores the switch and the end, then closes the window and opens the main
    // one. A settings file that refuses either keeps the window open on this step.
    void finish();
    bool pressReturn() override;
    QString title() const override;
    QString text() const override;
    void settle() override;

protected:
    void appear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void placeBurst();
    Facts facts() const;

    OnboardingModel &m_model;
    Permissions &m_permissions;
    Recorder &m_recorder;
    ExtensionLink &m_extension;
    std::shared_ptr<Clock> m_clock;
    bool m_autoRecord = true;
    QList<Card> m_cards;
    QList<QAbstractButton *> m_cardButtons;
    ThemedLabel *m_whereFound;
    ToggleSwitch *m_switch;
    CapsuleButton *m_finish;
    class Burst *m_burst;
    QWidget *m_iconPlace;
};
