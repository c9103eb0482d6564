/*
 * Shows whether the browser extension has been heard from, how to install it and on which sites it
 * recognises speakers. The constructor builds the sections and reads the site names once from the
 * extension's manifest. From then on refresh() rewrites the status, the value rows and the
 * visibility of the steps. It runs on the link's signals, on the fold's flag and on the timer of
 * tick(), because the age of the last contact changes without any signal.
 */
#include "settings/extensionsettings.h"

#include "recording/bridge/extensionlink.h"
#include "recording/detect/siterule.h"
#include "recording/detect/webplatform.h"
#include "services/locale.h"
#include "services/regularfile.h"
#include "settings/extensionsteps.h"
#include "settings/settingscontrols.h"
#include "ui/chipflow.h"
#include "ui/icontile.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A manifest is a few kilobytes; anything far larger is not one.
constexpr qint64 manifestLimit = 1 * RegularFile::MiB;
// The widest a reported value is shown before it is cut; the whole text is its tool tip then.
constexpr int widestValue = 320;

// A value at the trailing end of a labelled row, on one line.
class ValueLabel : public ThemedLabel {
public:
    ValueLabel() : ThemedLabel(QString(), Color::inkSoft(), Font::system(13)) {}

    const QString &value() const { return m_value; }
    void setValue(const QString &value)
    {
        // The whole value is kept apart, since the label's text may be the shortened form.
        m_value = value;
        const QString shown = fontMetrics().elidedText(value, Qt::ElideRight, widestValue);
        setText(shown);
        // Only a cut value gets a tool tip; the empty string removes the one left by an earlier,
        // longer value.
        setToolTip(shown == value ? QString() : value);
    }

private:
    QString m_value;
};

// A site's name on a capsule.
class Chip : public QWidget {
public:
    // The name is painted by hand, so it is given as the accessible name too; without it a screen
    // reader would have no text to read.
    explicit Chip(const QString &name) : m_name(name)
    {
        setFont(Font::system(12));
        setAccessibleName(name);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Leaves 9 pixels on either side of the centred name: a name 50 pixels wide makes a chip of 68
    // by 22.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_name) + 18, 22}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is asked for at each paint, not kept from construction, so a repaint uses the
        // one current then.
        QColor fill = Color::ink().current();
        fill.setAlphaF(0.07);
        QPainterPath capsule;
        // A radius of half the height makes the ends full half circles: 11 at a height of 22.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, fill);
        painter.setPen(Color::ink().current());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_name);
    }

private:
    QString m_name;
};

// The first row of the page: the tile, what the extension does, and the status.
QWidget *headerRow(StatusPill *pill)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(SettingsSection::rowInset, 10, SettingsSection::rowInset, 10);
    line->setSpacing(12);
    line->addWidget(new IconTile(QStringLiteral("puzzle"), Color::accent(), 40), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(new ThemedLabel(ExtensionSettings::tr("Расширение для браузера"), Color::ink(),
                                     Font::system(13, QFont::DemiBold)));
    auto *what = new ThemedLabel(ExtensionSettings::tr("Подсказывает Talvoren, кто говорит на созвоне: стенограмма "
                                                       "сразу с именами"),
                                 Color::inkSoft(), Font::system(12));
    what->setWordWrap(true);
    texts->addWidget(what);
    line->addLayout(texts, 1);
    line->addSpacing(12 - line->spacing());
    line->addWidget(pill, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

ExtensionSettings::Context ExtensionSettings::standard(std::shared_ptr<Clock> clock)
{
    // The empty third value is the source of the date, so now() falls back to the system time.
    return {ExtensionLink::shared(), ExtensionLink::folder(), {}, std::move(clock)};
}

ExtensionSettings::ExtensionSettings(const Context &context, QWidget *parent)
    : SettingsPage(parent)
    , m_link(context.link)
    , m_now(context.now)
    , m_clock(context.clock ? context.clock : Clock::steady())
{
    // ---- status ----
    SettingsSection *status = addSection();
    m_pill = new StatusPill(QString(), StatusPill::Tone::Neutral);
    status->addRow(headerRow(m_pill));
    // refresh() casts the trailing widget of these three rows to ValueLabel without a check, so
    // they must keep that type.
    m_lastSeen = status->addRow(tr("Последний раз на связи"), new ValueLabel);
    m_platform = status->addRow(tr("Созвон"), new ValueLabel);
    m_version = status->addRow(tr("Версия"), new ValueLabel);

    // ---- install ----
    m_install = addSection(tr("Как поставить"));
    m_showSteps = new SettingsFlag(false, this);
    m_fold = m_install->addRow(new DisclosureRow(tr("Поставить в другой браузер"), *m_showSteps));
    m_fold->setSubtitle(tr("Четыре шага, около минуты"));
    m_steps = new ExtensionSteps(*m_install, context.folder, m_clock, this);
    connect(m_showSteps, &SettingsFlag::changed, this, &ExtensionSettings::refresh);

    // ---- sites ----
    m_sites = addSection(tr("Где узнаёт спикеров"));
    // Read only here: a manifest that changes while the page exists does not change the chips.
    // When no names come back, the section keeps its title and footer and has no chip row.
    m_chipNames = platforms(context.folder);
    if (!m_chipNames.isEmpty()) {
        auto *chips = new QWidget;
        auto *flow = new ChipFlow(chips, 6, 6);
        flow->setContentsMargins(SettingsSection::rowInset, 4 + 8, SettingsSection::rowInset, 4 + 8);
        for (const QString &name : std::as_const(m_chipNames))
            flow->addWidget(new Chip(name));
        m_sites->addRow(chips);
    }
    m_sites->addFooter(tr("На других созвонах запись и расшифровка работают так же, а спикеров Talvoren различит по "
                          "голосам."));

    connect(&m_link, &ExtensionLink::lastSeenChanged, this, &ExtensionSettings::refresh);
    connect(&m_link, &ExtensionLink::platformChanged, this, &ExtensionSettings::refresh);
    connect(&m_link, &ExtensionLink::versionChanged, this, &ExtensionSettings::refresh);
    // tick() only plans the next redraw, so the first one has to be made here.
    refresh();
    tick();
}

ExtensionSettings::Status ExtensionSettings::status(const std::optional<QDateTime> &lastSeen, const QDateTime &now)
{
    if (!lastSeen)
        return {tr("Не установлено"), StatusPill::Tone::Warning};
    // The limit itself is outside: a contact 119 seconds ago is still on line, one exactly 120
    // seconds ago is merely installed. A contact dated later than `now` gives a negative
    // difference and counts as on line.
    if (lastSeen->msecsTo(now) < 120 * 1000)
        return {tr("На связи"), StatusPill::Tone::Ok};
    return {tr("Установлено"), StatusPill::Tone::Neutral};
}

QString ExtensionSettings::ago(const QDateTime &date, const QDateTime &now)
{
    // At 59 seconds this still reads "только что"; from 60 on, the relative date takes over.
    if (date.msecsTo(now) < 60 * 1000)
        return tr("только что");
    return Locale::relativeDate(date, now);
}

QString ExtensionSettings::platformName(const QString &id)
{
    for (const WebPlatform &platform : WebPlatform::all())
        if (platform.id == id)
            return platform.name;
    // An id missing from the table is shown as it came, so the row does not stay blank for an
    // unknown platform.
    return id;
}

// All or nothing: a missing folder, an unreadable file or one entry of the wrong shape gives an
// empty list, not a partial one. Otherwise the names come in the manifest's order, each once.
QStringList ExtensionSettings::platforms(const std::optional<QString> &folder)
{
    if (!folder)
        return {};
    const RegularFile::Result manifest = RegularFile::read(*folder + QStringLiteral("/manifest.json"), manifestLimit);
    if (!manifest.ok())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(manifest.bytes, &error);
    // Valid JSON can also be an array at the top, which has no keys to look up, so that is turned
    // away too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    // Every script must carry its list of patterns: a manifest of another shape names no site.
    const QJsonValue scripts = document.object().value(QStringLiteral("content_scripts"));
    if (!scripts.isArray())
        return {};
    QStringList patterns;
    for (const QJsonValue &script : scripts.toArray()) {
        const QJsonValue matches = script.toObject().value(QStringLiteral("matches"));
        // toObject() on something that is not an object gives an empty one, so the lookup above
        // does no harm and the wrong type is caught here.
        if (!script.isObject() || !matches.isArray())
            return {};
        for (const QJsonValue &pattern : matches.toArray()) {
            if (!pattern.isString())
                return {};
            patterns << pattern.toString();
        }
    }
    QStringList names;
    for (const QString &pattern : std::as_const(patterns)) {
        QString name = pattern;
        // Three steps down: the known platform's name, else the host in the pattern, else the
        // pattern itself, so every pattern yields some name.
        if (const WebPlatform *platform = WebPlatform::of(pattern))
            name = platform->name;
        else if (const std::optional<SiteRule::Location> location = SiteRule::locationOfAddress(pattern))
            name = location->host;
        // Several patterns can lead to the same platform or host; they share one chip.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

// Returns the uncut value, not the text on screen, and an empty string for a row whose trailing
// widget is of another kind.
QString ExtensionSettings::value(const SettingsRow *row)
{
    const auto *label = dynamic_cast<const ValueLabel *>(row->trailing());
    return label ? label->value() : QString();
}

bool ExtensionSettings::showsSteps() const
{
    // The first step answers for all of them, so the list must not be empty. isHidden() is used
    // because isVisible() would also be false whenever the page itself is not on screen.
    return !m_steps->steps().constFirst()->isHidden();
}

QDateTime ExtensionSettings::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTime();
}

void ExtensionSettings::refresh()
{
    // Taken once, so the status and the age below are judged against the same moment.
    const QDateTime now = this->now();
    const std::optional<QDateTime> lastSeen = m_link.lastSeen();
    const Status shown = status(lastSeen, now);
    m_pill->setText(shown.text);
    m_pill->setTone(shown.tone);
    m_pill->setAccessibleName(shown.text);

    // A missing value hides its row and leaves the old text in it, which is overwritten before the
    // row shows again.
    const auto show = [](SettingsRow *row, const std::optional<QString> &value) {
        row->setVisible(value.has_value());
        if (value)
            static_cast<ValueLabel *>(row->trailing())->setValue(*value);
    };
    show(m_lastSeen, lastSeen ? std::optional<QString>(ago(*lastSeen, now)) : std::nullopt);
    const std::optional<QString> platform = m_link.platform();
    show(m_platform, platform ? std::optional<QString>(platformName(*platform)) : std::nullopt);
    show(m_version, m_link.version());

    // A first-time user sees the steps at once; once the extension has spoken they fold away.
    const bool seen = lastSeen.has_value();
    // Before the first contact the section has its header and no fold row; afterwards the fold row
    // stands in for the header.
    m_install->setHeader(seen ? QString() : tr("Как поставить"));
    m_fold->setVisible(seen);
    // Until the first contact the flag has no say. After it the flag decides, and as it starts
    // false, the steps fold away unless the user has opened them.
    m_steps->setVisible(!seen || m_showSteps->value());
}

void ExtensionSettings::tick()
{
    // Asks for one wake-up at a time, and each plans the next, so a second call from elsewhere
    // would start a second chain. This time comes from m_clock and serves only the planning; the
    // dates shown come from now().
    m_clock->wakeAt(m_clock->now() + redrawEvery, this, [this] {
        refresh();
        tick();
    });
}
