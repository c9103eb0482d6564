/*
 * Builds the about page of the settings: the version, help buttons, update controls when there is
 * an updater, document links, the engine's state and a folded list of licences. The constructor
 * makes the widgets once and wires them; the static functions after it work out the texts and
 * addresses that it puts in. Web addresses become a CreditRow, which is enabled only if
 * isWebPage() accepts the address, while mail goes through openMail(). The setup and the updater
 * are borrowed and used again on later clicks, so both have to outlive the page.
 */
#include "settings/aboutsettings.h"

#include "engine/recognition.h"
#include "engine/setup.h"
#include "engine/summaryprovider.h"
#include "library/export.h"
#include "services/locale.h"
#include "services/log.h"
#include "services/cloudaddress.h"
#include "services/settings.h"
#include "services/updatecontroller.h"
#include "services/windowhandoff.h"
#include "settings/enginestatus.h"
#include "settings/settingscontrols.h"
#include "ui/assets.h"
#include "ui/buttonstyles.h"
#include "ui/copybutton.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"
#include "ui/toggleswitch.h"
#include "ui/watchingcat.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A link row across the form: the name over what it is, an arrow out at the trailing end. The
// whole row takes the click; the address is its tool tip.
class CreditRow : public QAbstractButton {
public:
    // The row is a button with labels laid out inside it. setEnabled() stands after the labels on
    // purpose: turning the row off calls changeEvent() at once, and that uses m_name and m_arrow.
    explicit CreditRow(const Credit &credit) : m_url(credit.url)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // paintEvent() does not draw this text; the name that is seen is the label below.
        setText(credit.name);
        setToolTip(credit.url);
        setAccessibleName(AboutSettings::tr("Открыть %1").arg(credit.name));
        setAccessibleDescription(credit.detail);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(SettingsSection::rowInset, 7, SettingsSection::rowInset, 7);
        row->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(1);
        m_name = new ThemedLabel(credit.name, Color::ink(), Font::system(13), this);
        texts->addWidget(m_name);
        m_detail = new ThemedLabel(credit.detail, Color::inkSoft(), Font::system(11.5), this);
        m_detail->setWordWrap(true);
        texts->addWidget(m_detail);
        row->addLayout(texts, 1);
        m_arrow = new Icon(QStringLiteral("arrow-up-right-01"), 13, this);
        m_arrow->setColor(Color::inkSoft());
        row->addWidget(m_arrow, 0, Qt::AlignVCenter);
        for (QWidget *child : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_detail),
                               static_cast<QWidget *>(m_arrow)}) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A button's children would take its text colour; the labels keep their own.
            child->setForegroundRole(QPalette::WindowText);
        }
        // An address that is no web page (a "cloudURL" set to something else) opens nothing.
        setEnabled(AboutSettings::isWebPage(m_url));
        connect(this, &QAbstractButton::clicked, this, [this] { openWebLink(QUrl(m_url)); });
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    // The detail line wraps, so a narrower row needs more height. The vertical policy is Fixed, so
    // the height has to come from the layout at the given width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

protected:
    void changeEvent(QEvent *event) override
    {
        QAbstractButton::changeEvent(event);
        // This event also comes when a parent widget is disabled. A row that opens nothing loses
        // its arrow and gets a faint name, while the detail stays as it was.
        if (event->type() == QEvent::EnabledChange) {
            m_name->setColor(isEnabled() ? ThemeColor(Color::ink()) : ThemeColor(Color::inkFaint()));
            m_arrow->setVisible(isEnabled());
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        // The labels paint themselves, so the row adds only the keyboard focus ring. The pen is 2
        // wide and centred on a rectangle inset by 2, so the ring covers 1 to 3 pixels from the
        // edge and is not clipped.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }

private:
    QString m_url;
    ThemedLabel *m_name;
    ThemedLabel *m_detail;
    Icon *m_arrow;
};

// A row of the help section: the title over a secondary line that wraps, the button at the end.
// A row of the help section. Its button is heard apart from the row's texts: `spoken` names it
// with what it acts on, and the row's second line describes it.
SettingsRow *helpRow(SettingsSection &section, const QString &title, const QString &secondary, QWidget *button,
                     const QString &spoken = {})
{
    SettingsRow *row = section.addRow(title, button);
    row->addContent(settingsFooter(secondary));
    if (!spoken.isEmpty())
        button->setAccessibleName(spoken);
    // A button that brings its own description keeps it; an empty one is filled from the row's
    // second line.
    if (button->accessibleDescription().isEmpty())
        button->setAccessibleDescription(secondary);
    return row;
}

// Mail goes to the user's mail program; nothing else is opened through this way.
void openMail(const QUrl &url)
{
    if (url.scheme() == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
}

} // namespace

// Blocks and sections are added in the order in which the page shows them. `context` is a
// reference that may be gone once the constructor returns, so the click handlers capture copies or
// pointers taken from it, not the context itself.
AboutSettings::AboutSettings(const Context &context, QWidget *parent)
    : SettingsPage(parent)
    , m_setup(context.setup)
{
    // ---- heading ----
    auto *heading = new QWidget;
    auto *column = new QVBoxLayout(heading);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(6);
    auto *cat = new WatchingCat(CatPose::about(), false, 170);
    // The height is worked out from the width of 170 and both are fixed, so the layout cannot
    // distort the drawing.
    cat->setFixedSize(170, cat->heightForWidth(170));
    column->addWidget(cat, 0, Qt::AlignHCenter);
    auto *name = new ThemedLabel(QStringLiteral("Talvoren"), Color::ink(), Font::pageTitle());
    column->addWidget(name, 0, Qt::AlignHCenter);
    m_version = new ThemedLabel(tr("Версия %1").arg(version()), Color::inkSoft(), Font::system(13));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_version->setCursor(Qt::IBeamCursor);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    auto *about = new ThemedLabel(tr("Записывает созвоны и превращает их в стенограмму по спикерам и резюме. Записи и "
                                     "стенограммы хранятся только на этом компьютере."),
                                  Color::inkSoft(), Font::system(13));
    about->setWordWrap(true);
    about->setAlignment(Qt::AlignHCenter);
    about->setMaximumWidth(440);
    // Centred between stretches rather than by alignment, so the label is laid out at its width
    // and all its lines get their height.
    auto *centred = new QHBoxLayout;
    // With stretches of 1, 100 and 1 the label takes nearly the whole width until it meets its
    // maximum of 440. In a heading 600 wide it gets 440 and each side about 80; in one 300 wide it
    // gets about 294.
    centred->addStretch(1);
    centred->addWidget(about, 100);
    centred->addStretch(1);
    column->addLayout(centred);
    addBlock(heading);

    // ---- help ----
    m_help = addSection(tr("Помощь"));
    // A copy for the mail and report handlers, which run after the constructor has ended.
    const SupportReport::System system = context.system;
    m_mail = new CapsuleButton(tr("Написать"), SecondaryButtonStyle{false});
    helpRow(*m_help, tr("Написать в поддержку"), supportAddress, m_mail, tr("Написать в поддержку"));
    connect(m_mail, &QAbstractButton::clicked, this,
            [system] { openMail(supportURL(version(), SupportReport::systemName(system))); });
    m_log = new CapsuleButton(tr("Открыть"), SecondaryButtonStyle{false});
    helpRow(*m_help, tr("Журнал записи"),
            tr("Когда начался и кончился созвон, кто держал микрофон — приложи к письму, если что-то не записалось"),
            m_log, tr("Открыть журнал записи"));
    connect(m_log, &QAbstractButton::clicked, this, [] { QDesktopServices::openUrl(QUrl::fromLocalFile(Log::file())); });
    m_report = new CopyButton(tr("Скопировать"), QString(), context.clock, reportConfirmation);
    m_report->setToolTip(tr("Скопировать отчёт для поддержки"));
    // Described by its row's second line, as the other buttons of the section are.
    m_report->setAccessibleDescription(QString());
    // A function rather than a finished text: the button starts out with an empty value, and the
    // report is put together when the button asks for it, with the settings and engine state of
    // that moment.
    m_report->setValueSource([setup = &m_setup, system] { return report(*setup, system); });
    helpRow(*m_help, tr("Отчёт для поддержки"),
            tr("Версия, система и настройки распознавания — без содержимого встреч и без ключей. Вставь в письмо."),
            m_report, tr("Скопировать отчёт для поддержки"));
    // The click leaves a request by window id. It is carried out at once if an opener is
    // installed, else it waits as pending, and a later request replaces it.
    m_onboarding = new CapsuleButton(tr("Показать"), SecondaryButtonStyle{false});
    helpRow(*m_help, tr("Знакомство с Talvoren"), tr("Онбординг с первого шага: разрешения, распознавание, расширение"),
            m_onboarding, tr("Показать знакомство с Talvoren"));
    // The settings stay open; the window hand-off brings the onboarding forward.
    connect(m_onboarding, &QAbstractButton::clicked, this,
            [] { WindowHandOff::setPending(QStringLiteral("onboarding")); });

    // ---- updates ----
    if (UpdateController *updates = context.updates) {
        // Without an updater the whole section is left out, so nothing here may be relied on
        // elsewhere without a check.
        m_updates = addSection(tr("Обновления"));
        m_automatic = new ToggleSwitch(tr("Проверять обновления автоматически"));
        m_automatic->setOn(updates->automaticallyChecksForUpdates());
        SettingsRow *automatic = m_updates->addRow(tr("Проверять обновления автоматически"), m_automatic);
        automatic->setSubtitle(tr("Раз в сутки; новая версия ставится, только когда согласишься"));
        // The setting is written first, then the switch is moved to the value that was asked for;
        // it is not read back from the updater.
        connect(m_automatic, &ToggleSwitch::toggleRequested, this, [this, updates](bool on) {
            updates->setAutomaticallyChecksForUpdates(on);
            m_automatic->setOn(on);
        });
        auto *check = new CapsuleButton(tr("Проверить"), SecondaryButtonStyle{false});
        m_checkUpdates = check;
        m_updates->addRow(tr("Проверить сейчас"), check);
        connect(check, &QAbstractButton::clicked, this, [updates] { updates->checkForUpdates(); });
    }

    // ---- documents ----
    SettingsSection *documents = addSection(tr("Документы"));
    // Address and language are read once, here, and both rows keep the result; a page already
    // built does not follow a later change.
    const QString base = documentsBase();
    const QString language = documentsLanguage();
    m_privacy = documents->addRow(new CreditRow({tr("Политика конфиденциальности"), tr("Что уходит в сеть и что хранится"),
                                                 documentAddress(base, QStringLiteral("privacy"), language), {}}));
    m_terms = documents->addRow(new CreditRow({tr("Условия использования"),
                                               tr("В том числе — о согласии собеседников на запись"),
                                               documentAddress(base, QStringLiteral("terms"), language), {}}));

    // ---- engine ----
    m_engineSection = addSection();
    m_engine = new EngineStatus(*m_engineSection, m_setup, this);

    // ---- credits ----
    SettingsSection *credits = addSection();
    // The flag belongs to this page and is not stored, so the list starts folded whenever the page
    // is built.
    auto *showCredits = new SettingsFlag(false, this);
    m_creditsFold = credits->addRow(new DisclosureRow(tr("Лицензии и благодарности"), *showCredits));
    m_creditsFold->setSubtitle(tr("Библиотеки, распознавание, модели, иконки"));
    for (const Credit &credit : AboutSettings::credits()) {
        auto *row = credits->addRow(new CreditRow(credit));
        // Hidden explicitly, since otherwise the row would appear together with the page; the
        // flag's changed() shows and hides all of them.
        row->hide();
        m_creditRows << row;
    }
    connect(showCredits, &SettingsFlag::changed, this, [this](bool open) {
        for (QAbstractButton *row : std::as_const(m_creditRows))
            row->setVisible(open);
    });
    // A caller can supply the date, which makes the year in the footer predictable; with no
    // function given, the system's date is used.
    const QDate today = context.today ? context.today() : QDate::currentDate();
    m_footer = new ThemedLabel(footer(today), Color::inkSoft(), Font::system(11.5));
    m_footer->setAlignment(Qt::AlignHCenter);
    addBlock(m_footer);

    settingsUnfocused(this);
}

// Where the page can be scrolled to for a given spot. The switch has no default branch, so a
// compiler that warns about enums can point out a value added later; such a value gives a null
// pointer.
QWidget *AboutSettings::spot(SettingsSpot spot) const
{
    switch (spot) {
    case SettingsSpot::EngineTools:
        return m_engineSection;
    }
    return nullptr;
}

// An absent part and an empty one count the same. "1.2" with build "34" gives "1.2 (34)", "1.2"
// alone stays "1.2", and with no version a dash stands in, also before a build.
QString AboutSettings::version(const std::optional<QString> &shortVersion, const std::optional<QString> &build)
{
    const QString shown = shortVersion && !shortVersion->isEmpty() ? *shortVersion : QStringLiteral("—");
    if (build && !build->isEmpty())
        return shown + QStringLiteral(" (") + *build + u')';
    return shown;
}

QString AboutSettings::version()
{
#ifdef TALVOREN_BUILD_NUMBER
    // Both macros have to be string literals, as QStringLiteral accepts nothing else. Without a
    // build number the optional stays empty and the brackets are dropped.
    const std::optional<QString> build = QStringLiteral(TALVOREN_BUILD_NUMBER);
#else
    const std::optional<QString> build;
#endif
    return version(QStringLiteral(TALVOREN_VERSION), build);
}

QString AboutSettings::documentsLanguage(const QLocale &locale)
{
    // Two languages only: any locale other than Russian, German for instance, gets "en".
    return locale.language() == QLocale::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

QString AboutSettings::documentsLanguage()
{
    return documentsLanguage(Locale::app());
}

QString AboutSettings::documentsBase()
{
    if (const std::optional<QString> address = CloudAddress::given())
        return *address;
    return webSite;
}

// Puts the slash in itself, so `base` should come without one at its end: "privacy" and "ru" give
// the base followed by "/privacy?lang=ru".
QString AboutSettings::documentAddress(const QString &base, const QString &document, const QString &language)
{
    return base + u'/' + document + QStringLiteral("?lang=") + language;
}

bool AboutSettings::isWebPage(const QString &address)
{
    // Strict parsing refuses malformed text instead of mending it. The host is checked apart,
    // since an address can be valid with a web scheme and still name no site. An empty string is
    // not valid, so a credit without an address becomes a disabled row.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && !url.host().isEmpty();
}

QUrl AboutSettings::supportURL(const QString &version, const QString &system)
{
    // Subject and body are encoded one by one before joining: a raw "&" in either would start a
    // new mail field, and the line breaks could not stand in the address. The body opens with two
    // line breaks, leaving room for the user's words above the signature.
    const QString subject = QStringLiteral("Talvoren ") + version;
    const QString body = QStringLiteral("\n\n—\nTalvoren ") + version + QStringLiteral(", ") + system;
    return QUrl(QStringLiteral("mailto:") + supportAddress + QStringLiteral("?subject=") + Export::percentEncoded(subject)
                    + QStringLiteral("&body=") + Export::percentEncoded(body),
                QUrl::StrictMode);
}

QString AboutSettings::report(Setup &setup, const SupportReport::System &system)
{
    SupportReport::Inputs inputs;
    inputs.version = version();
    inputs.system = SupportReport::systemLine(system);
    inputs.locale = Locale::app();
    inputs.recognition = Recognition::current();
    inputs.provider = SummaryProvider::current();
    inputs.engine = setup.engine();
    inputs.summary = setup.summary();
    // Masking runs last, over the finished text, so an input added above passes through it as
    // well.
    return SupportReport::masked(SupportReport::report(inputs), SupportReport::storedSecrets());
}

QString AboutSettings::footer(const QDate &today)
{
    return tr("© %1 Talvoren").arg(QString::number(today.year()));
}

// Reads the list from the program's resources anew at each call. A file that does not open, broken
// JSON or a missing "credits" array gives an empty list, and a missing field gives an empty
// string, so no error reaches the page. `covers` is filled here, but CreditRow does not show it.
QList<Credit> AboutSettings::credits()
{
    Assets::init();
    QFile file(QStringLiteral(":/talvoren/credits.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Credit> out;
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("credits")).toArray();
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        Credit credit{row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("detail")).toString(),
                      row.value(QStringLiteral("url")).toString(), {}};
        for (const QJsonValue &covered : row.value(QStringLiteral("covers")).toArray())
            credit.covers << covered.toString();
        out << credit;
    }
    return out;
}

QString AboutSettings::versionText() const
{
    return m_version->text();
}

QString AboutSettings::footerText() const
{
    return m_footer->text();
}
