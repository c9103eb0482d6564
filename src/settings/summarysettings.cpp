#include "settings/summarysettings.h"

#include "engine/setup.h"
#include "settings/huggingfacesection.h"
#include "settings/providerrows.h"
#include "settings/recognitionsection.h"
#include "settings/stylerows.h"

SummarySettings::SummarySettings(const SettingsModels &models, QWidget *parent)
    : SettingsPage(parent)
{
    m_recognition = new RecognitionSection(models.setup);
    addBlock(m_recognition);

    m_summaries = addSection(tr("Резюме и чат"));
    m_provider = new ProviderRows(*m_summaries, models.setup, models.clock, this);
    m_style = new StyleRows(*m_summaries, this);

    m_huggingFace = new HuggingFaceSection(models.setup, models.clock);
    addBlock(m_huggingFace);
    connect(m_recognition, &RecognitionSection::recognitionChanged, this, &SummarySettings::followRecognition);
    followRecognition();

    settingsUnfocused(this);
}

SummarySettings::~SummarySettings()
{
    // Keys and the token still waiting for their moment are written now, while the models the
    // page was lent are certainly alive.
    delete m_provider;
    m_provider = nullptr;
    delete m_huggingFace;
    m_huggingFace = nullptr;
}

void SummarySettings::followRecognition()
{
    m_huggingFace->setVisible(HuggingFaceSection::isNeeded(m_recognition->recognition() == Recognition::Local));
}
