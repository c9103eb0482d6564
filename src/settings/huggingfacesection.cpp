#include "settings/huggingfacesection.h"

#include "engine/engine.h"
#include "engine/setup.h"
#include "services/keychain.h"
#include "settings/secretedits.h"
#include "ui/setupbanner.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace {

const QString account = QStringLiteral("huggingface");

QUrl onHub(const QString &path)
{
    QUrl url = Setup::services().huggingFace;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

// A row that holds one link at its leading end.
QWidget *linkRow(TextButton *link)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(SettingsSection::rowInset, 9, SettingsSection::rowInset, 9);
    layout->addWidget(link);
    layout->addStretch(1);
    return row;
}

} // namespace

HuggingFaceSection::HuggingFaceSection(Setup &setup, std::shared_ptr<Clock> clock, QWidget *parent)
    : SettingsSection(tr("Hugging Face — разметка спикеров"), parent)
{
    m_edits = std::make_unique<SecretEdits>(QStringList{account}, std::move(clock), [&setup] { setup.check(); });

    m_token = new QLineEdit;
    m_token->setAccessibleName(tr("Токен"));
    m_token->setFont(Font::system(13));
    m_token->setFixedWidth(300);
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(tr("hf_… или пусто, если делал hf auth login"));
    m_token->setText(m_edits->text(account));
    addRow(tr("Токен"), m_token);
    connect(m_token, &QLineEdit::textEdited, this, [this](const QString &text) { m_edits->edit(account, text); });

    m_status = new StatusRow(setup.huggingFace());
    addRow(QString())->addContent(m_status);
    // A token the password store did not keep is told first: the check speaks of what is stored.
    const auto showStatus = [this, &setup] {
        m_status->setStatus(m_edits->refused(account) ? Setup::Status::problem(Keychain::notKeptText())
                                                      : setup.huggingFace());
    };
    connect(&setup, &Setup::huggingFaceChanged, m_status, showStatus);
    connect(m_edits.get(), &SecretEdits::refusedChanged, m_status, showStatus);

    m_terms = settingsLink(tr("Принять условия модели pyannote"));
    addRow(linkRow(m_terms));
    connect(m_terms, &QAbstractButton::clicked, this, [] { openWebLink(termsURL()); });
    m_tokens = settingsLink(tr("Создать токен — достаточно права Read"));
    addRow(linkRow(m_tokens));
    connect(m_tokens, &QAbstractButton::clicked, this, [] { openWebLink(tokensURL()); });

    addFooter(tr("Нужно, чтобы один раз скачать модель спикеров для распознавания на этом компьютере."));
}

HuggingFaceSection::~HuggingFaceSection()
{
    // The token still waiting is written as the edits go; the status row no longer listens then.
    disconnect(m_edits.get(), nullptr, m_status, nullptr);
}

QUrl HuggingFaceSection::termsURL()
{
    return onHub(QStringLiteral("/pyannote/speaker-diarization-community-1"));
}

QUrl HuggingFaceSection::tokensURL()
{
    return onHub(QStringLiteral("/settings/tokens"));
}

bool HuggingFaceSection::isNeeded(bool local)
{
    return local && !Setup::hasDiarization(Engine::project(), Setup::hubCache());
}
