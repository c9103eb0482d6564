#include "settings/summarysettings.h"

#include "engine/setup.h"
#include "services/defaults.h"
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
    // The cloud's address is asked for while the cloud writes the summaries, too.
    const auto followProvider = [this] {
        if (m_provider)
            m_recognition->setCloudSummaries(m_provider->provider() == SummaryProvider::Cloud);
    };
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [followProvider](const QString &key) {
        if (key == QLatin1String("summaryProvider"))
            followProvider();
    });
    followProvider();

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
