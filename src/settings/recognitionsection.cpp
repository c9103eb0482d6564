#include "settings/recognitionsection.h"

#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "settings/languages.h"
#include "settings/librariesrow.h"
#include "settings/settingscontrols.h"
#include "ui/paragraph.h"
#include "ui/themedlabel.h"

#include <QLineEdit>
#include <QUrl>

namespace {

const QString cloudValue = QStringLiteral("cloud");
const QString localValue = QStringLiteral("local");
constexpr int addressWidth = 300;

} // namespace

RecognitionSection::RecognitionSection(Setup &setup, QWidget *parent)
    : SettingsSection(tr("Распознавание"), parent)
    , m_setup(setup)
    , m_fallback(Recognition::current())
    , m_shown(recognition())
{
    m_where = new SettingsCombo(tr("Где распознавать"));
    m_where->addOption(tr("В облаке Talvoren"), cloudValue);
    m_where->addOption(tr("На этом компьютере"), localValue);
    addRow(tr("Где распознавать"), m_where);
    connect(m_where, &SettingsCombo::picked, this, [this](const QString &value) {
        const Recognition picked = value == localValue ? Recognition::Local : Recognition::Cloud;
        Settings::setRecognition(picked);
        follow();
        // What the checks say about the engine and the speaker model depends on the choice.
        m_setup.check();
    });

    m_address = new QLineEdit;
    m_address->setAccessibleName(tr("Адрес сервиса"));
    m_address->setPlaceholderText(QStringLiteral("https://…"));
    m_address->setFont(Font::system(13));
    m_address->setFixedWidth(addressWidth);
    m_address->setText(CloudAddress::stored().value_or(QString()));
    m_addressRow = addRow(tr("Адрес сервиса"), m_address);
    // A refusal is a sentence the person must read whole; the one-line subtitle would cut it.
    m_addressProblem = new Paragraph(QString(), Color::warning(), Font::system(11.5));
    m_addressProblem->hide();
    m_addressRow->addContent(m_addressProblem);
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) {
        CloudAddress::take(text);
        showAddress();
    });

    m_language = new SettingsCombo(tr("Язык созвонов"));
    m_language->addOption(tr("Автоматически"), QStringLiteral("auto"));
    m_language->addDivider();
    for (const QString &code : Languages::codes())
        m_language->addOption(Languages::label(code), code);
    SettingsRow *language = addRow(tr("Язык созвонов"), m_language);
    language->setSubtitle(tr("На каком языке говорят на встречах"));
    connect(m_language, &SettingsCombo::picked, this, [](const QString &code) { Settings::setCallLanguage(code); });

    m_libraries = addRow(new LibrariesRow(setup));
    connect(m_libraries, &LibrariesRow::environmentChanged, this, &RecognitionSection::follow);

    m_footer = addFooter(QString());
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, &RecognitionSection::follow);
    follow();
}

Recognition RecognitionSection::recognition() const
{
    return Settings::recognition().value_or(m_fallback);
}

QString RecognitionSection::footerText() const
{
    return m_footer->text();
}

QString RecognitionSection::cloudFooter()
{
    const std::optional<QUrl> address = CloudAddress::usable();
    if (!address)
        return tr("Облачный сервис не настроен: укажи адрес своего сервиса выше");
    return tr("Звук распознаётся на сервере %1").arg(CloudAddress::server(*address));
}

std::pair<QString, bool> RecognitionSection::addressLine(const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return {tr("Совместимый с OpenAI, без «/v1»"), false};
    if (const std::optional<QString> problem = CloudAddress::problem(typed))
        return {*problem, true};
    return {QString(), false};
}

void RecognitionSection::setCloudSummaries(bool cloud)
{
    if (m_cloudSummaries == cloud)
        return;
    m_cloudSummaries = cloud;
    follow();
}

void RecognitionSection::showAddress()
{
    const auto [line, problem] = addressLine(m_address->text());
    m_addressRow->setSubtitle(problem ? QString() : line);
    m_addressProblem->setText(problem ? line : QString());
    m_addressProblem->setVisible(problem);
}

void RecognitionSection::follow()
{
    const Recognition now = recognition();
    m_where->setValue(now == Recognition::Local ? localValue : cloudValue);
    m_language->setValue(Settings::callLanguage());
    m_libraries->follow(now);
    // Another window's address shows here; what is being typed stays.
    if (!CloudAddress::holds(m_address->text()))
        m_address->setText(CloudAddress::stored().value_or(QString()));
    m_addressRow->setVisible(now == Recognition::Cloud || m_cloudSummaries);
    showAddress();
    m_footer->setText(now == Recognition::Local
                          ? tr("Бесплатно, звук не покидает этот компьютер. Час созвона — несколько минут работы процессора.")
                          : cloudFooter());
    if (now != m_shown) {
        m_shown = now;
        Q_EMIT recognitionChanged(now);
    }
}
