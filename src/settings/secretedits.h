#pragma once
// Keychain items the user types on a settings page (provider keys, the Hugging Face token),
// written a moment after the last keystroke: only the accounts typed into since the page was
// built, and only when the text differs from what is stored (the keychain trims it, and an empty
// text removes the item). What is still waiting when the page goes away is written then, so a
// key typed just before a change of tab or a closing is kept. A write the store refuses marks
// the account as refused until a later write of it is kept; the typed text stays as it was.
// The texts are never logged. GUI thread only.

#include "settings/debounce.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class SecretEdits : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds delay{700};

    // `accounts` in the order they are written; `written` runs after a write (the page's setup
    // check).
    SecretEdits(const QStringList &accounts, std::shared_ptr<Clock> clock, std::function<void()> written,
                QObject *parent = nullptr);
    ~SecretEdits() override;

    // The stored texts, read again; no account counts as edited any more.
    void reload();
    // The text of `account` as the page shows it.
    QString text(const QString &account) const;
    // The user typed `text` into the field of `account`.
    void edit(const QString &account, const QString &text);
    const QSet<QString> &edited() const { return m_edited; }
    // Whether the store refused the last write of `account`.
    bool refused(const QString &account) const { return m_refused.contains(account); }
    bool isPending() const { return m_save.isPending(); }
    // Writes what waits now.
    void flush() { m_save.flush(); }

Q_SIGNALS:
    // refused() has changed for some account.
    void refusedChanged();

private:
    void save();

    QStringList m_accounts;
    QHash<QString, QString> m_texts;
    QSet<QString> m_edited;
    QSet<QString> m_refused;
    std::function<void()> m_written;
    Debounce m_save;
};
