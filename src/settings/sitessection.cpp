#include "settings/sitessection.h"

#include "recording/detect/autorecordsites.h"
#include "recording/detect/webplatform.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "ui/buttonstyles.h"
#include "ui/checkbox.h"
#include "ui/icon.h"
#include "ui/spring.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const char siteProperty[] = "talvorenSite";
const char restHeights[] = "talvorenRestHeights";

// How rows of own sites come and go.
constexpr Spring rowSpring{0.2, 0.85};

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
        // Rows come and go in sight only; a section being built or not on screen just shows them.
        const bool moving = isVisible();
        m_ownSites = own;
        QList<SettingsRow *> kept;
        for (SettingsRow *row : std::as_const(m_own)) {
            if (own.contains(siteOf(row))) {
                kept << row;
            } else if (moving) {
                move(row, false);
            } else {
                takeRow(row);
                row->deleteLater();
            }
        }
        QList<SettingsRow *> next;
        int index = 2; // after the services row and the grid
        for (const QString &site : own) {
            const auto at = std::find_if(kept.cbegin(), kept.cend(), [&](SettingsRow *row) { return siteOf(row) == site; });
            SettingsRow *row = at != kept.cend() ? *at : nullptr;
            if (row) {
                // A row that stays keeps its place; one moved by an edit elsewhere goes to its new one.
                if (rows().indexOf(row) < index) {
                    takeRow(row);
                    addRowAt(index - 1, row)->show();
                }
            } else {
                row = addRowAt(index, makeOwnRow(site));
                if (moving)
                    move(row, true);
            }
            next << row;
            index = int(rows().indexOf(row)) + 1;
        }
        m_own = next;
    }
    followField();
}

void SitesSection::move(SettingsRow *row, bool in)
{
    // A row caught half-way turns from where it stands.
    qreal from = in ? 0 : 1;
    if (auto *running = row->findChild<SpringAnimation *>(QString(), Qt::FindDirectChildrenOnly)) {
        from = running->value().isValid() ? std::clamp(running->value().toReal(), 0.0, 1.0) : from;
        delete running;
    } else {
        // The heights the row keeps at rest, given back once it stands.
        row->setProperty(restHeights, QSize(row->minimumHeight(), row->maximumHeight()));
    }
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(row);
        row->setGraphicsEffect(fade);
    }
    const int full = in ? row->sizeHint().height() : std::max(row->height(), row->sizeHint().height());
    QWidget *box = row->parentWidget();
    auto show = [row, fade, full, box](qreal shown) {
        const qreal part = std::clamp(shown, 0.0, 1.0);
        row->setFixedHeight(int(std::lround(full * part)));
        fade->setOpacity(part);
        // The box draws the hairlines between rows: they move with them.
        if (box)
            box->update();
    };
    auto *motion = new SpringAnimation(rowSpring, row);
    auto done = [this, row, motion, in] {
        motion->deleteLater();
        if (in) {
            row->setGraphicsEffect(nullptr);
            const QSize rest = row->property(restHeights).toSize();
            row->setMinimumHeight(rest.width());
            row->setMaximumHeight(rest.height());
            return;
        }
        // Its own button may be the one being pressed: the row goes once that press is over.
        takeRow(row);
        row->deleteLater();
    };
    connect(motion, &QVariantAnimation::valueChanged, row, [show](const QVariant &value) { show(value.toReal()); });
    connect(motion, &QAbstractAnimation::finished, row, done);
    show(from);
    motion->reset(from);
    motion->animate(from, in ? 1.0 : 0.0);
    if (motion->state() != QAbstractAnimation::Running)
        done();
}

void SitesSection::followField()
{
    m_add->setEnabled(AutoRecordSites::adding(m_field->text(), sites()).has_value());
}
