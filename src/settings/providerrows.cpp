#include "settings/providerrows.h"

#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "settings/debounce.h"
#include "settings/secretedits.h"
#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "ui/buttonstyles.h"
#include "ui/segmentedpicker.h"
#include "ui/setupbanner.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace {

constexpr std::chrono::milliseconds modelCheckDelay{1000};
constexpr int fieldWidth = 300;

const QString defaultOption = QStringLiteral("default");
const QString customOption = QStringLiteral("custom");

const QList<SummaryProvider> &providers()
{
    static const QList<SummaryProvider> all = SummaryProvider::allCases();
    return all;
}

QLineEdit *textField(const QString &accessibleName, bool secret)
{
    auto *field = new QLineEdit;
    field->setAccessibleName(accessibleName);
    field->setFont(Font::system(13));
    field->setFixedWidth(fieldWidth);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
    }
    return field;
}

} // namespace

ProviderRows::ProviderRows(SettingsSection &section, Setup &setup, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
    , m_fallback(SummaryProvider::current())
{
    QStringList accounts;
    for (SummaryProvider p : providers())
        if (const auto account = p.keychainAccount())
            accounts << *account;
    m_keys = std::make_unique<SecretEdits>(accounts, clock, [&setup] { setup.check(); });
    m_modelCheck = new Debounce(modelCheckDelay, clock, [&setup] { setup.check(); }, this);

    QStringList titles;
    for (SummaryProvider p : providers())
        titles << Setup::displayName(p);
    m_providerPicker = new SegmentedPicker(tr("Кто пишет"), titles);
    section.addRow(tr("Кто пишет"), m_providerPicker);
    connect(m_providerPicker, &SegmentedPicker::activated, this, &ProviderRows::pickProvider);

    m_keyField = textField(tr("Ключ API"), true);
    m_keyRow = section.addRow(tr("Ключ API"), m_keyField);
    connect(m_keyField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (const auto account = provider().keychainAccount())
            m_keys->edit(*account, text);
    });

    m_modelPicker = new SettingsCombo(tr("Модель"));
    m_modelRow = section.addRow(tr("Модель"), m_modelPicker);
    connect(m_modelPicker, &SettingsCombo::picked, this, &ProviderRows::pickModel);

    m_modelField = textField(tr("Название модели"), false);
    m_modelNameRow = section.addRow(tr("Название модели"), m_modelField);
    connect(m_modelField, &QLineEdit::textEdited, this,
            [this](const QString &text) { Settings::setSummaryModel(provider(), text); });

    m_status = new StatusRow(setup.summary());
    m_retry = new CapsuleButton(tr("Повторить"), SecondaryButtonStyle{false});
    m_statusRow = section.addRow(QString(), m_retry);
    m_statusRow->addContent(m_status);
    connect(m_retry, &QAbstractButton::clicked, this, [this] { m_setup.check(); });
    connect(&setup, &Setup::summaryChanged, this, &ProviderRows::showStatus);
    connect(m_keys.get(), &SecretEdits::refusedChanged, this, &ProviderRows::showStatus);

    m_keyLine = new QWidget;
    auto *line = new QHBoxLayout(m_keyLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    ThemedLabel *kept = settingsFooter(tr("Ключ хранится в хранилище паролей системы."));
    kept->setWordWrap(false);
    line->addWidget(kept);
    m_keysLink = settingsLink(QString(), 11.5);
    line->addWidget(m_keysLink);
    line->addStretch(1);
    section.addFooter(m_keyLine);
    connect(m_keysLink, &QAbstractButton::clicked, this, [this] { openWebLink(provider().keysURL()); });

    m_lastModel = model();
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, &ProviderRows::follow);
    follow();
    showStatus();
}

ProviderRows::~ProviderRows()
{
    // The keys still waiting are written as the edits go; the rows no longer listen by then.
    disconnect(m_keys.get(), nullptr, this, nullptr);
}

SummaryProvider ProviderRows::provider() const
{
    return Settings::summaryProvider().value_or(m_fallback);
}

QString ProviderRows::model() const
{
    const std::optional<QString> stored =
        provider() == SummaryProvider::OpenAI ? Settings::summaryModel() : Settings::summaryModelOpenRouter();
    return stored.value_or(QString());
}

bool ProviderRows::customModel() const
{
    if (const auto it = m_custom.constFind(provider()); it != m_custom.cend())
        return *it;
    // "auto" and any other stored name is the user's own choice.
    return !model().isEmpty();
}

QString ProviderRows::keyPlaceholder(SummaryProvider provider)
{
    switch (provider) {
    case SummaryProvider::OpenAI: return QStringLiteral("sk-…");
    case SummaryProvider::OpenRouter: return QStringLiteral("sk-or-…");
    case SummaryProvider::Cloud: break;
    }
    return {};
}

void ProviderRows::pickProvider(int index)
{
    const SummaryProvider picked = providers().value(index, SummaryProvider::Cloud);
    // Choosing the provider already shown changes nothing and checks nothing.
    if (picked == provider())
        return;
    Settings::setSummaryProvider(picked);
    follow();
    // The status row speaks of the provider shown, so it is asked at once.
    m_setup.check();
}

void ProviderRows::pickModel(const QString &value)
{
    const bool custom = value == customOption;
    m_custom.insert(provider(), custom);
    // The default option forgets the stored name, so the engine takes the provider's default.
    if (!custom)
        Settings::setSummaryModel(provider(), QString());
    follow();
}

void ProviderRows::follow()
{
    const SummaryProvider now = provider();
    showStatus();
    m_providerPicker->setCurrent(int(providers().indexOf(now)));
    const bool own = now != SummaryProvider::Cloud;
    m_keyRow->setVisible(own);
    m_modelRow->setVisible(own);
    m_statusRow->setVisible(own);
    m_keyLine->setVisible(own);
    if (own) {
        m_keyField->setPlaceholderText(keyPlaceholder(now));
        const QString key = m_keys->text(*now.keychainAccount());
        if (m_keyField->text() != key)
            m_keyField->setText(key);

        if (m_optionsFor != now) {
            m_optionsFor = now;
            const QSignalBlocker quiet(m_modelPicker);
            m_modelPicker->clear();
            m_modelPicker->addOption(tr("%1 — по умолчанию").arg(now.defaultModel()), defaultOption);
            m_modelPicker->addOption(tr("Другая…"), customOption);
        }
        m_modelPicker->setValue(customModel() ? customOption : defaultOption);
        m_modelField->setPlaceholderText(now.defaultModel());
        if (m_modelField->text() != model())
            m_modelField->setText(model());
        m_keysLink->setText(tr("Где взять ключ %1").arg(Setup::displayName(now)));
        m_keysLink->setAccessibleName(m_keysLink->text());
        m_keysLink->updateGeometry();
    }
    m_modelNameRow->setVisible(own && customModel());

    // Whatever moved the model (a keystroke, the default option, another provider's model
    // coming into view), the check follows once the edits stop.
    const QString current = model();
    if (current != m_lastModel) {
        m_lastModel = current;
        m_modelCheck->restart();
    }
}

void ProviderRows::showStatus()
{
    // A key the password store did not keep is the first thing to know: the checks can only
    // speak of what is stored.
    const std::optional<QString> account = provider().keychainAccount();
    if (account && m_keys->refused(*account)) {
        m_status->setStatus(Setup::Status::problem(Keychain::notKeptText()));
        m_retry->setVisible(false);
        return;
    }
    m_status->setStatus(m_setup.summary());
    m_retry->setVisible(m_setup.summary().isProblem());
}
