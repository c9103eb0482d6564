#pragma once
// The section "Hugging Face — разметка спикеров": the token that fetches the speaker model once
// for recognition on this computer, the status of access to that model, and the links to accept
// the model's terms and to make a token. The page shows it while recognition is local and the
// speaker model is not yet here. The token is written like the provider keys: 0.7 s after the
// last keystroke, or when the page goes away. GUI thread only.

#include "services/clock.h"
#include "settings/settingsform.h"

#include <memory>

class QLineEdit;
class SecretEdits;
class Setup;
class StatusRow;
class TextButton;

class HuggingFaceSection : public SettingsSection {
    Q_OBJECT
public:
    HuggingFaceSection(Setup &setup, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);
    ~HuggingFaceSection() override;

    QLineEdit *tokenField() const { return m_token; }
    StatusRow *status() const { return m_status; }
    TextButton *termsLink() const { return m_terms; }
    TextButton *tokensLink() const { return m_tokens; }
    SecretEdits &token() const { return *m_edits; }

    // The hub's pages the links open.
    static QUrl termsURL();
    static QUrl tokensURL();
    // Whether the page shows this section: recognition on this computer without the speaker
    // model here yet.
    static bool isNeeded(bool local);

private:
    std::unique_ptr<SecretEdits> m_edits;
    QLineEdit *m_token;
    StatusRow *m_status;
    TextButton *m_terms;
    TextButton *m_tokens;
};
