#include "onboarding/summarystep.h"

#include "onboarding/cloudaddressfield.h"
#include "onboarding/cloudtexts.h"
#include "onboarding/fieldrow.h"
#include "onboarding/keytest.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/onboardingpanel.h"
#include "onboarding/steplayout.h"
#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "ui/crossfade.h"
#include "ui/segmentedpicker.h"
#include "ui/themedlabel.h"
#include "ui/weblink.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QWidget *caption(const QString &text)
{
    return new ThemedLabel(text, Color::inkSoft(), Font::system(12, QFont::DemiBold));
}

} // namespace

SummaryStep::StatusLook SummaryStep::statusLook(const std::optional<Setup::Status> &status, bool hasKey,
                                                const std::optional<QString> &problem)
{
    if (problem)
        return {StatusLook::Mark::Problem, *problem, *problem};
    if (!status) {
        // A blank that keeps the line's height while the test waits.
        return hasKey ? StatusLook{StatusLook::Mark::None, QStringLiteral(" "), {}}
                      : StatusLook{StatusLook::Mark::None, tr("Вставь ключ\u00A0— проверю сразу"), {}};
    }
    if (status->isChecking())
        return {StatusLook::Mark::Spinner, tr("Проверяю ключ…"), {}};
    if (status->isOk())
        return {StatusLook::Mark::Ok, status->text(), {}};
    return {StatusLook::Mark::Problem, status->text(), status->text()};
}

QString SummaryStep::keyNote(bool hasKey, bool keySaved)
{
    if (!hasKey)
        return tr("Без ключа будет только стенограмма");
    return keySaved ? tr("Ключ уже сохранён") : tr("Ключ сохранится, когда нажмёшь «Дальше»");
}

QString SummaryStep::placeholder(SummaryProvider provider)
{
    switch (provider) {
    case SummaryProvider::OpenAI:
        return QStringLiteral("sk-…");
    case SummaryProvider::OpenRouter:
        return QStringLiteral("sk-or-…");
    case SummaryProvider::Cloud:
        break;
    }
    return {};
}

SummaryStep::SummaryStep(OnboardingModel &model, std::shared_ptr<Clock> clock, QWidget *parent)
    : StepScreen(parent), m_model(model), m_test(new KeyTest(std::move(clock), this))
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto *panel = new OnboardingPanel(16);
    auto *column = panel->content();
    column->addSpacing(16);
    column->addWidget(caption(tr("Сервис")));
    column->addSpacing(8);
    QStringList options;
    for (SummaryProvider provider : SummaryProvider::allCases())
        options.append(Setup::displayName(provider));
    m_picker = new SegmentedPicker(tr("Сервис"), options);
    column->addWidget(m_picker);

    m_keyPart = new QWidget;
    auto *key = new QVBoxLayout(m_keyPart);
    key->setContentsMargins(0, 16, 0, 0);
    key->setSpacing(0);
    key->addWidget(caption(tr("Ключ API")));
    key->addSpacing(8);
    m_field = new QLineEdit;
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setAccessibleName(tr("Ключ API"));
    key->addWidget(new FieldRow(QStringLiteral("key-01"), m_field, Font::monospaced(13.5)));
    key->addSpacing(10);
    m_status = new FieldStatusLine;
    key->addWidget(m_status);
    column->addWidget(m_keyPart);
    // The cloud service has no key: its address stands in the key's place.
    m_cloudPart = new QWidget;
    auto *cloud = new QVBoxLayout(m_cloudPart);
    cloud->setContentsMargins(0, 16, 0, 0);
    m_address = new CloudAddressField;
    cloud->addWidget(m_address);
    column->addWidget(m_cloudPart);
    column->addSpacing(16);
    stack->addWidget(panel);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(4, 0, 4, 0);
    line->setSpacing(0);
    m_note = new ThemedLabel(QString(), Color::inkSoft(), Font::system(12));
    line->addWidget(m_note);
    line->addStretch();
    m_link = new TextButton(tr("Где взять ключ"), Font::system(12), Color::ink());
    m_link->setIconName(QStringLiteral("arrow-up-right-01"), 12, 4);
    m_link->setIconTrailing(true);
    connect(m_link, &QAbstractButton::clicked, this, [this] { openWebLink(m_model.provider().keysURL()); });
    line->addWidget(m_link);
    stack->addLayout(line);

    m_layout = new StepLayout(QStringLiteral("ai-brain-02"), Color::accent(), tr("Резюме и чат"), QString(),
                              std::nullopt, content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);

    // The field shows the stored key on the first visit and what the user left in it later.
    m_model.loadKey(false);
    m_field->setText(m_model.key());
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setKey(text); });
    connect(m_picker, &SegmentedPicker::activated, this, [this](int index) {
        const SummaryProvider chosen = SummaryProvider::allCases().value(index, SummaryProvider::Cloud);
        m_model.setProvider(chosen);
        // The cloud chosen without its address: the caret waits where it goes.
        if (chosen == SummaryProvider::Cloud && !CloudAddress::isSet())
            m_address->field()->setFocus(Qt::OtherFocusReason);
    });
    connect(&m_model, &OnboardingModel::providerChanged, this, &SummaryStep::providerChanged);
    connect(&m_model, &OnboardingModel::keyChanged, this, [this](const QString &key) {
        if (m_field->text() != key)
            m_field->setText(key);
        m_test->restart(m_model.provider(), key);
        refresh();
    });
    connect(&m_model, &OnboardingModel::recognitionChanged, this, &SummaryStep::refresh);
    connect(&m_model, &OnboardingModel::savedKeyChanged, this, &SummaryStep::refresh);
    connect(&m_model, &OnboardingModel::keyProblemChanged, this, &SummaryStep::showStatus);
    connect(m_test, &KeyTest::statusChanged, this, &SummaryStep::showStatus);
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("cloudURL"))
            refresh();
    });

    m_test->restart(m_model.provider(), m_model.key());
    refresh();
}

SummaryStep::~SummaryStep() = default;

void SummaryStep::providerChanged()
{
    // The newly chosen provider's stored key, or an empty field; the test starts over with it.
    m_model.loadKey(true);
    m_test->restart(m_model.provider(), m_model.key());
    refresh();
}

QString SummaryStep::note() const
{
    return m_note->text();
}

bool SummaryStep::keyShown() const
{
    return !m_keyPart->isHidden();
}

void SummaryStep::refresh()
{
    const SummaryProvider provider = m_model.provider();
    const bool cloud = !provider.keychainAccount();
    m_picker->setCurrent(int(SummaryProvider::allCases().indexOf(provider)));
    m_layout->setSubtitle(cloud ? CloudTexts::summaries()
                                : tr("Решения, задачи и ответы по встречам пишет нейросеть\u00A0— по твоему ключу. Это "
                                     "по желанию."));
    // What leaves this computer depends on where speech is recognised, not on the provider; the
    // cloud service takes no key, so none is said to be kept.
    QString privacy = CloudTexts::recognition();
    if (m_model.recognition() == Recognition::Local)
        privacy = cloud ? tr("В сеть уходит только текст стенограммы, звук остаётся на этом компьютере.")
                        : tr("В сеть уходит только текст стенограммы, звук остаётся на этом компьютере. Ключ хранится "
                             "в системном хранилище паролей.");
    m_layout->setNote(Note{QStringLiteral("security-lock"), privacy, Color::inkSoft()});

    m_keyPart->setVisible(!cloud);
    m_cloudPart->setVisible(cloud);
    m_note->setVisible(!cloud);
    m_link->setVisible(!cloud);
    m_field->setPlaceholderText(placeholder(provider));
    m_note->setText(keyNote(m_model.hasKey(), m_model.keySaved()));
    m_link->setToolTip(provider.keysURL().toString());
    showStatus();
}

CrossFade *SummaryStep::statusFade() const
{
    return m_status->fade();
}

void SummaryStep::showStatus()
{
    m_statusLook = statusLook(m_test->status(), m_model.hasKey(), m_model.keyProblem());
    m_status->setStatus(m_statusLook);
}
