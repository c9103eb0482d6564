/*
 * Holds the typed texts in memory, one per account, and lets a single delayed save() compare them
 * with the keychain and write those that differ.
 */
#include "settings/secretedits.h"

#include "services/keychain.h"

SecretEdits::SecretEdits(const QStringList &accounts, std::shared_ptr<Clock> clock, std::function<void()> written,
                         QObject *parent)
    : QObject(parent)
    , m_accounts(accounts)
    , m_written(std::move(written))
    , m_save(delay, std::move(clock), [this] { save(); })
{
    reload();
}

SecretEdits::~SecretEdits()
{
    // This may still run m_written, so whatever that callback captured must be alive when the
    // object is destroyed.
    m_save.flush();
}

void SecretEdits::reload()
{
    m_save.cancel();
    m_edited.clear();
    for (const QString &account : m_accounts)
        m_texts.insert(account, Keychain::read(account).value_or(QString()));
}

QString SecretEdits::text(const QString &account) const
{
    return m_texts.value(account);
}

void SecretEdits::edit(const QString &account, const QString &text)
{
    if (!m_accounts.contains(account))
        return;
    m_texts.insert(account, text);
    m_edited.insert(account);
    m_save.restart();
}

void SecretEdits::save()
{
    bool wrote = false;
    const QSet<QString> refusedBefore = m_refused;
    for (const QString &account : m_accounts) {
        if (!m_edited.contains(account))
            continue;
        const QString text = m_texts.value(account);
        // The store is read afresh, and a missing item counts as empty, so clearing a field that
        // was never stored writes nothing. Accounts stay in m_edited after a save, so a refused
        // text is tried again at the next one.
        if (text == Keychain::read(account).value_or(QString()))
            continue;
        if (Keychain::write(account, text))
            m_refused.remove(account);
        else
            m_refused.insert(account);
        wrote = true;
    }
    if (m_refused != refusedBefore)
        Q_EMIT refusedChanged();
    if (wrote && m_written)
        m_written();
}
