#pragma once
// The page of the tab "О программе": what Talvoren is and which version this is; the ways to get
// help (a mail to support, the recording log, the support report, the onboarding again); the
// updates, when an updater runs (never on Linux, where the package manager updates the program);
// the privacy and terms documents; the engine block (enginestatus.h); and what Talvoren is built
// on, with licences, from one data file. Links open only web pages (http, https); the mail link
// only a mail. GUI thread only.

#include "services/clock.h"
#include "settings/settingsform.h"
#include "settings/supportreport.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CopyButton;
class DisclosureRow;
class EngineStatus;
class QAbstractButton;
class Setup;
class ToggleSwitch;
class UpdateController;

// One link row of the documents and the credits: a name over what it is, opening `url`.
struct Credit {
    QString name;
    QString detail;
    QString url;
    // What the row stands for: libraries of the build, packages of the engine, other pieces.
    QStringList covers;
};

class AboutSettings : public SettingsPage {
    Q_OBJECT
public:
    struct Context {
        Setup &setup;
        // None: no updates section.
        UpdateController *updates = nullptr;
        // The clock of the report button's confirmation.
        std::shared_ptr<Clock> clock = Clock::steady();
        // Today, for the footer's year (the system's date when empty).
        std::function<QDate()> today;
        SupportReport::System system = SupportReport::System::standard();
    };

    explicit AboutSettings(const Context &context, QWidget *parent = nullptr);

    // The maker's support address and the product's site. Until the project has its own, both
    // are in the reserved .invalid domain, like the cloud service's default: nothing reaches a
    // stranger.
    static inline const QString supportAddress = QStringLiteral("support@talvoren.invalid");
    static inline const QString webSite = QStringLiteral("https://talvoren.invalid");

    // The version, and the build number in parentheses when the build has one; "—" for a
    // missing version.
    static QString version(const std::optional<QString> &shortVersion, const std::optional<QString> &build);
    // This program's.
    static QString version();
    // "ru" for a Russian locale, else "en".
    static QString documentsLanguage(const QLocale &locale);
    static QString documentsLanguage();
    // The base of the documents: the setting "cloudURL" when set, else the product's site.
    static QString documentsBase();
    // `base`, "/privacy?lang=" or "/terms?lang=" and the language, joined as they are.
    static QString documentAddress(const QString &base, const QString &document, const QString &language);
    // "mailto:" the support address with the subject "Talvoren <version>" and a body that leaves
    // two empty lines for the user, then "—" and the line "Talvoren <version>, <system>".
    static QUrl supportURL(const QString &version, const QString &system);
    // The support report with every stored key masked.
    static QString report(Setup &setup, const SupportReport::System &system);
    // The line under the credits, with `today`'s year.
    static QString footer(const QDate &today);
    // The credits of the data file, in its order.
    static QList<Credit> credits();
    // Whether `address` is a web page the page may open.
    static bool isWebPage(const QString &address);

    EngineStatus *engine() const { return m_engine; }
    // The engine's tools, for a problem that names them.
    QWidget *spot(SettingsSpot spot) const override;
    SettingsSection *engineSection() const { return m_engineSection; }
    SettingsSection *helpSection() const { return m_help; }
    // None without an updater.
    SettingsSection *updatesSection() const { return m_updates; }
    ToggleSwitch *automaticUpdates() const { return m_automatic; }
    QAbstractButton *checkUpdatesButton() const { return m_checkUpdates; }
    QAbstractButton *mailButton() const { return m_mail; }
    QAbstractButton *logButton() const { return m_log; }
    CopyButton *reportButton() const { return m_report; }
    QAbstractButton *onboardingButton() const { return m_onboarding; }
    QAbstractButton *privacyRow() const { return m_privacy; }
    QAbstractButton *termsRow() const { return m_terms; }
    DisclosureRow *creditsFold() const { return m_creditsFold; }
    QList<QAbstractButton *> creditRows() const { return m_creditRows; }
    QString versionText() const;
    QString footerText() const;

    static constexpr std::chrono::seconds reportConfirmation{3};

private:
    Setup &m_setup;
    EngineStatus *m_engine;
    SettingsSection *m_engineSection;
    SettingsSection *m_help;
    SettingsSection *m_updates = nullptr;
    ToggleSwitch *m_automatic = nullptr;
    QAbstractButton *m_checkUpdates = nullptr;
    QAbstractButton *m_mail;
    QAbstractButton *m_log;
    CopyButton *m_report;
    QAbstractButton *m_onboarding;
    QAbstractButton *m_privacy;
    QAbstractButton *m_terms;
    DisclosureRow *m_creditsFold;
    QList<QAbstractButton *> m_creditRows;
    QLabel *m_version;
    QLabel *m_footer;
};
