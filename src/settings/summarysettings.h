#pragma once
// The page of the tab "Расшифровка": where speech is recognised and in which language calls are
// held (RecognitionSection), who writes summaries with which key and model (ProviderRows) and how
// they are written (StyleRows), and, while recognition is local and the speaker model is not
// here yet, the Hugging Face token (HuggingFaceSection). Each choice is a stored setting or a
// keychain item; the page runs the setup checks again after each change that they depend on, so
// its status rows, the sidebar's mark and the main window's banner follow. GUI thread only.

#include "settings/settingsform.h"
#include "settings/settingsscreen.h"

class HuggingFaceSection;
class ProviderRows;
class RecognitionSection;
class StyleRows;

class SummarySettings : public SettingsPage {
    Q_OBJECT
public:
    explicit SummarySettings(const SettingsModels &models, QWidget *parent = nullptr);
    ~SummarySettings() override;

    RecognitionSection *recognition() const { return m_recognition; }
    SettingsSection *summaries() const { return m_summaries; }
    ProviderRows *provider() const { return m_provider; }
    StyleRows *style() const { return m_style; }
    HuggingFaceSection *huggingFace() const { return m_huggingFace; }

private:
    void followRecognition();

    RecognitionSection *m_recognition;
    SettingsSection *m_summaries;
    ProviderRows *m_provider;
    StyleRows *m_style;
    HuggingFaceSection *m_huggingFace;
};
