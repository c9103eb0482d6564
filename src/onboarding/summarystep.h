#pragma once
// The fifth screen: who writes summaries and chat answers (the cloud service, OpenAI or
// OpenRouter) and, for the two with keys, the key in a password field, tested live 0.6 s after
// the last change with the result under the field. The screen stores nothing: the bar's next
// button stores the provider and the key on the way out (OnboardingModel::saveKey). A key the
// password store refused shows here as the problem line. The cloud service has no key: while it
// is chosen, its address stands in the key's place.

#include "engine/setup.h"
#include "onboarding/fieldrow.h"
#include "onboarding/stepscreen.h"

#include <optional>

class CloudAddressField;
class CrossFade;
class KeyTest;
class OnboardingModel;
class QLabel;
class QLineEdit;
class SegmentedPicker;
class StepLayout;
class TextButton;
class ThemedLabel;

class SummaryStep : public StepScreen {
    Q_OBJECT
public:
    // What the status line under the key shows.
    using StatusLook = FieldStatus;
    // For the latest test result, whether the field holds a key, and a save problem (first).
    static StatusLook statusLook(const std::optional<Setup::Status> &status, bool hasKey,
                                 const std::optional<QString> &problem);
    // The line under the panel.
    static QString keyNote(bool hasKey, bool keySaved);
    static QString placeholder(SummaryProvider provider);

    // `clock` times the key test.
    SummaryStep(OnboardingModel &model, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);
    ~SummaryStep() override;

    StepLayout *layout() const { return m_layout; }
    SegmentedPicker *picker() const { return m_picker; }
    QLineEdit *keyField() const { return m_field; }
    KeyTest *keyTest() const { return m_test; }
    const StatusLook &status() const { return m_statusLook; }
    QString note() const;
    // Whether the key's label, field, status, note and link are shown (not for the cloud).
    bool keyShown() const;
    // The cloud service's address, shown in the key's place while the cloud is chosen.
    CloudAddressField *address() const { return m_address; }
    bool addressShown() const { return !m_cloudPart->isHidden(); }
    TextButton *keysLink() const { return m_link; }
    // The fade between one status and the next.
    CrossFade *statusFade() const;

private:
    void providerChanged();
    void refresh();
    void showStatus();

    OnboardingModel &m_model;
    KeyTest *m_test;
    StatusLook m_statusLook;
    StepLayout *m_layout;
    SegmentedPicker *m_picker;
    QWidget *m_keyPart;
    QWidget *m_cloudPart;
    CloudAddressField *m_address;
    QLineEdit *m_field;
    FieldStatusLine *m_status;
    ThemedLabel *m_note;
    TextButton *m_link;
};
