#pragma once
// The first half of the section "Резюме и чат": who writes summaries and chat answers, the key of
// OpenAI or OpenRouter, the model, the live result of the key and model check with a retry, and
// the line that says where the key is kept and where to get one. For the cloud service only the
// provider picker shows.
//
// The keys are written to the keychain 0.7 s after the last keystroke and the checks run then;
// the model name is stored at every keystroke and checked once, 1 s after the last edit; a change
// of provider checks at once. GUI thread only.

#include "engine/summaryprovider.h"
#include "services/clock.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

class CapsuleButton;
class Debounce;
class QLineEdit;
class SecretEdits;
class SegmentedPicker;
class SettingsCombo;
class SettingsRow;
class SettingsSection;
class Setup;
class StatusRow;
class TextButton;
class QWidget;

class ProviderRows : public QObject {
    Q_OBJECT
public:
    // Adds the rows and the key line to `section`.
    ProviderRows(SettingsSection &section, Setup &setup, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~ProviderRows() override;

    // The provider shown: the stored one, else the one the application would use now.
    SummaryProvider provider() const;
    // Whether the model row shows "Другая…" for the provider shown.
    bool customModel() const;
    // The model as stored for the provider shown (untrimmed).
    QString model() const;

    SegmentedPicker *providerPicker() const { return m_providerPicker; }
    QLineEdit *keyField() const { return m_keyField; }
    SettingsCombo *modelPicker() const { return m_modelPicker; }
    QLineEdit *modelField() const { return m_modelField; }
    SettingsRow *modelNameRow() const { return m_modelNameRow; }
    SettingsRow *statusRow() const { return m_statusRow; }
    StatusRow *status() const { return m_status; }
    CapsuleButton *retryButton() const { return m_retry; }
    TextButton *keysLink() const { return m_keysLink; }
    QWidget *keyLine() const { return m_keyLine; }
    SecretEdits &keys() const { return *m_keys; }

    // The key prefix shown as the field's placeholder.
    static QString keyPlaceholder(SummaryProvider provider);

private:
    void pickProvider(int index);
    void pickModel(const QString &value);
    void follow();
    void showStatus();

    Setup &m_setup;
    SummaryProvider m_fallback;
    // The provider whose default model the model picker names.
    std::optional<SummaryProvider> m_optionsFor;
    // The choice of "Другая…" or the default, per provider, for as long as the page lives.
    QHash<SummaryProvider, bool> m_custom;
    QString m_lastModel;
    std::unique_ptr<SecretEdits> m_keys;
    Debounce *m_modelCheck;

    SegmentedPicker *m_providerPicker;
    SettingsRow *m_keyRow;
    QLineEdit *m_keyField;
    SettingsRow *m_modelRow;
    SettingsCombo *m_modelPicker;
    SettingsRow *m_modelNameRow;
    QLineEdit *m_modelField;
    SettingsRow *m_statusRow;
    StatusRow *m_status;
    CapsuleButton *m_retry;
    QWidget *m_keyLine;
    TextButton *m_keysLink;
};
