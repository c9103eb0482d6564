#include "settings/sitessection.h"

#include "recording/detect/autorecordsites.h"
#include "recording/detect/webplatform.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "ui/buttonstyles.h"
#include "ui/checkbox.h"
#include "ui/icon.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSet>

namespace {

const char siteProperty[] = "talvorenSite";

// A remove button without a frame: the icon in the faint ink, darker under the pointer, its
// whole square taking clicks.
class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = (underMouse() || isDown()) && isEnabled() ? Color::inkSoft().current() : Color::inkFaint().current();
        QRectF icon(0, 0, 15, 15);
        icon.moveCenter(QRectF(rect()).center());
        Icon::paint(painter, icon, QStringLiteral("cancel-circle-solid"), color);
        if (hasFocus()) {
            painter.setPen(QPen(Color::accent().current(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
    }
};

Icon *globe(ThemeColor color)
{
    auto *icon = new Icon(QStringLiteral("globe-02"), 15);
    icon->setColor(color);
    icon->setFixedSize(15, 15);
    return icon;
}

} // namespace

SitesSection::SitesSection(QWidget *parent)
    : SettingsSection(tr("Сайты созвонов"), parent)
    , m_bell([] { QApplication::beep(); })
{
    m_servicesRow = addRow(new DisclosureRow(tr("Известные сервисы"), m_shown));
    QStringList firstNames;
    for (const WebPlatform &platform : WebPlatform::all().mid(0, 4))
        firstNames << platform.name;
    m_servicesRow->setSubtitle(firstNames.join(QStringLiteral(", ")) + QStringLiteral("…"));

    m_grid = new QWidget;
    auto *grid = new QGridLayout(m_grid);
    grid->setContentsMargins(SettingsSection::rowInset, 8, SettingsSection::rowInset, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (const WebPlatform &platform : WebPlatform::all()) {
        auto *box = new CheckBox(platform.name);
        box->setToolTip(platform.sites.join(QStringLiteral(", ")));
        const int index = int(m_boxes.size());
        grid->addWidget(box, index / 2, index % 2, Qt::AlignLeft);
        connect(box, &QAbstractButton::clicked, this, [this, id = platform.id](bool checked) {
            for (const WebPlatform &row : WebPlatform::all()) {
                if (row.id == id)
                    setOn(row, checked);
            }
        });
        m_boxes << box;
    }
    addRow(m_grid);
    m_grid->setVisible(m_shown.value());
    connect(&m_shown, &SettingsFlag::changed, m_grid, &QWidget::setVisible);

    m_addRow = new QWidget;
    auto *add = new QHBoxLayout(m_addRow);
    add->setContentsMargins(SettingsSection::rowInset, 7, SettingsSection::rowInset, 7);
    add->setSpacing(8);
    add->addWidget(globe(Color::inkFaint()));
    m_field = new QLineEdit;
    m_field->setFont(Font::system(13));
    m_field->setAccessibleName(tr("Свой сайт"));
    m_field->setPlaceholderText(tr("Свой сайт: например, %1").arg(exampleSite));
    add->addWidget(m_field, 1);
    m_add = new CapsuleButton(tr("Добавить"), SecondaryButtonStyle{false});
    add->addWidget(m_add);
    addRow(m_addRow);
    connect(m_field, &QLineEdit::returnPressed, this, &SitesSection::addSite);
    connect(m_add, &QAbstractButton::clicked, this, &SitesSection::addSite);
    connect(m_field, &QLineEdit::textChanged, this, &SitesSection::followField);

    addFooter(tr("Сайт — с поддоменами; с разделом — только страницы внутри него: «%1». «*» — любой сайт.")
                  .arg(exampleSite));

    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("autoRecordSites"))
            follow();
    });
    follow();
}

QString SitesSection::sites() const
{
    return AutoRecordSites::text();
}

void SitesSection::store(const QString &text)
{
    // Every window that shows the list follows through the settings' notifier, this one too.
    Settings::setAutoRecordSites(text);
}

bool SitesSection::isOn(const WebPlatform &platform) const
{
    const QStringList rules = AutoRecordSites::parse(sites());
    return std::any_of(platform.sites.cbegin(), platform.sites.cend(),
                       [&](const QString &site) { return rules.contains(site); });
}

void SitesSection::setOn(const WebPlatform &platform, bool on)
{
    store(AutoRecordSites::setting(platform, on, sites()));
}

void SitesSection::addSite()
{
    const std::optional<QString> added = AutoRecordSites::adding(m_field->text(), sites());
    if (!added) {
        if (m_bell)
            m_bell();
        return;
    }
    store(*added);
    m_field->clear();
}

void SitesSection::removeSite(const QString &site)
{
    store(AutoRecordSites::removing(site, sites()));
}

void SitesSection::setBell(std::function<void()> bell)
{
    m_bell = std::move(bell);
}

QString SitesSection::countText(int on, int all)
{
    return on == all ? tr("все %1").arg(all) : tr("%1 из %2").arg(on).arg(all);
}

QList<SettingsRow *> SitesSection::ownRows() const
{
    return m_own;
}

QString SitesSection::siteOf(const SettingsRow *row)
{
    return row->property(siteProperty).toString();
}

SettingsRow *SitesSection::makeOwnRow(const QString &site)
{
    auto *row = new SettingsRow(QString());
    row->setProperty(siteProperty, site);
    row->setLeading(globe(Color::inkSoft()));
    // One line that is cut at its end: a long rule never widens the page.
    row->addContent(new OneLineLabel(site == QLatin1String("*") ? tr("Любой сайт") : site, Color::ink(),
                                     Font::system(13)));
    auto *remove = new RemoveButton;
    remove->setToolTip(tr("Убрать сайт"));
    remove->setAccessibleName(tr("Убрать %1").arg(site));
    connect(remove, &QAbstractButton::clicked, this, [this, site] { removeSite(site); });
    row->setTrailing(remove);
    return row;
}

void SitesSection::follow()
{
    const QString text = sites();
    const QStringList rules = AutoRecordSites::parse(text);
    const QSet<QString> ruleSet(rules.cbegin(), rules.cend());
    int on = 0;
    for (qsizetype i = 0; i < WebPlatform::all().size(); ++i) {
        const WebPlatform &platform = WebPlatform::all().at(i);
        const bool checked = std::any_of(platform.sites.cbegin(), platform.sites.cend(),
                                         [&](const QString &site) { return ruleSet.contains(site); });
        m_boxes.at(i)->setChecked(checked);
        on += checked ? 1 : 0;
    }
    m_servicesRow->setValue(countText(on, int(WebPlatform::all().size())));

    // One row per own site, the first line of a site deciding its place.
    QStringList own;
    for (const QString &site : AutoRecordSites::custom(text)) {
        if (!own.contains(site))
            own << site;
    }
    if (own != m_ownSites) {
        m_ownSites = own;
        // A row may be going because its own button was pressed: it goes once that press is over.
        for (SettingsRow *row : std::as_const(m_own)) {
            row->hide();
            row->deleteLater();
        }
        m_own.clear();
        // After the services row and the grid, before the add row.
        int index = 2;
        for (const QString &site : own)
            m_own << addRowAt(index++, makeOwnRow(site));
    }
    followField();
}

void SitesSection::followField()
{
    m_add->setEnabled(AutoRecordSites::adding(m_field->text(), sites()).has_value());
}
