#include "permissions/views/permissionrow.h"

#include "permissions/views/fadingslot.h"
#include "permissions/views/grantedmark.h"
#include "services/sound.h"
#include "ui/buttonstyles.h"
#include "ui/spring.h"
#include "ui/icontile.h"
#include "ui/paragraph.h"
#include "ui/statuspill.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

struct Sizes {
    int spacing;
    int margin;
    qreal tile;
    int textSpacing;
    qreal title;
};

Sizes sizesOf(PermissionStyle style)
{
    if (style == PermissionStyle::Native)
        return {12, 4, 32, 2, 13};
    return {14, 0, 36, 3, 14};
}

} // namespace

PermissionRow::PermissionRow(const PermissionRowSpec &spec, PermissionStyle style, Permissions &permissions,
                             std::function<void()> request, QWidget *parent)
    : QWidget(parent)
    , m_spec(spec)
    , m_style(style)
    , m_permissions(permissions)
    , m_request(std::move(request))
{
    const Sizes sizes = sizesOf(style);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, sizes.margin, 0, sizes.margin);
    row->setSpacing(sizes.spacing);
    row->addWidget(new IconTile(spec.icon, spec.tint, sizes.tile, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(sizes.textSpacing);
    auto *titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(6);
    // Every text wraps within the room the trailing control leaves, and the row grows with its
    // lines: a refused permission's row, the one that is read, is never cut.
    m_title = new Paragraph(spec.title, Color::ink(), Font::system(sizes.title, QFont::DemiBold), 0, Qt::AlignLeft, this);
    titleLine->addWidget(m_title);
    if (spec.required && style == PermissionStyle::Native)
        titleLine->addWidget(new StatusPill(requiredText(), StatusPill::Tone::Neutral, this), 0, Qt::AlignTop);
    // The pill stands right after the title, not at the far side of the row.
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    auto *why = new Paragraph(spec.why, Color::inkSoft(), Font::system(12), 0, Qt::AlignLeft, this);
    texts->addWidget(why);
    m_hint = new Paragraph(permissions.instruction(spec.pane, PermissionStatus::notDetermined()), Color::warning(),
                           Font::system(11.5, QFont::Medium), 0, Qt::AlignLeft, this);
    m_hint->setVisible(false);
    m_hintOpacity = new QGraphicsOpacityEffect(m_hint);
    m_hintOpacity->setEnabled(false);
    m_hint->setGraphicsEffect(m_hintOpacity);
    texts->addWidget(m_hint);
    row->addLayout(texts, 1);
    row->addSpacing(12);

    m_trailing = new FadingSlot(this);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);

    m_hintFade = new SpringAnimation(permissionStatusSpring, this);
    connect(m_hintFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal opacity = value.toReal();
        m_hintOpacity->setOpacity(opacity);
        m_hintOpacity->setEnabled(opacity < 1);
        if (opacity <= 0 && !Permissions::showsInstruction(m_spec.pane, m_status))
            m_hint->setVisible(false);
    });

    setStatus(PermissionStatus::notDetermined());
    m_hasStatus = false;
    connect(&m_permissions, &Permissions::isLoadedChanged, this, &PermissionRow::applyLoaded);
    // A settings program installed or removed: the refused row's button and line follow.
    connect(&m_permissions, &Permissions::openableChanged, this, [this] {
        m_hint->setText(m_permissions.instruction(m_spec.pane, m_status));
        if (m_status.kind == PermissionStatus::Kind::Denied)
            m_trailing->setControl(makeTrailing(false), false, 1.0);
    });
    applyLoaded();
}

PermissionRow::~PermissionRow() = default;

QWidget *PermissionRow::trailing() const
{
    return m_trailing->control();
}

bool PermissionRow::trailingShown() const
{
    return !m_trailing->isHidden();
}

Paragraph *PermissionRow::hint() const
{
    return m_hint;
}

void PermissionRow::applyLoaded()
{
    m_trailing->setVisible(m_permissions.isLoaded());
    // The first reading sets the status before the model counts as loaded, when the line
    // cannot yet tell whether there is a settings program to name.
    if (Permissions::showsInstruction(m_spec.pane, m_status))
        m_hint->setText(m_permissions.instruction(m_spec.pane, m_status));
}

void PermissionRow::setStatus(const PermissionStatus &status)
{
    const bool change = m_hasStatus;
    if (change && status == m_status)
        return;
    const bool grantedNow = change && status.kind == PermissionStatus::Kind::Granted
        && m_status.kind != PermissionStatus::Kind::Granted;
    m_status = status;
    m_hasStatus = true;
    // Changes that the user can see move; the row's first looks and anything set while the
    // controls are still hidden do not.
    const bool animate = change && isVisible() && m_permissions.isLoaded();
    // The granted mark grows into its place as it fades in, and leaves the same way.
    const qreal growFrom = status.kind == PermissionStatus::Kind::Granted ? 0.6 : 1.0;
    m_trailing->setControl(makeTrailing(grantedNow && m_asked), animate, growFrom);
    const bool instructed = Permissions::showsInstruction(m_spec.pane, status);
    // A line that is going keeps its words while it fades.
    if (instructed)
        m_hint->setText(m_permissions.instruction(m_spec.pane, status));
    showHint(instructed, animate);
    if (grantedNow && m_asked)
        Sound(Sound::Granted).play(1.0f);
}

QWidget *PermissionRow::makeTrailing(bool celebrate)
{
    switch (m_status.kind) {
    case PermissionStatus::Kind::NotDetermined: {
        auto *button = new CapsuleButton(askText(), PrimaryButtonStyle{Color::accent(), false});
        button->setToolTip(m_spec.askHelp);
        button->setAccessibleName(QStringLiteral("%1: %2").arg(askText(), m_spec.title));
        connect(button, &QAbstractButton::clicked, this, [this] {
            m_asked = true;
            if (m_request)
                m_request();
        });
        return button;
    }
    case PermissionStatus::Kind::Denied: {
        // With no settings program the button would only open the permissions tab again: the
        // line under the explanation says what to install instead.
        if (!m_permissions.canOpen(m_spec.pane))
            return nullptr;
        auto *button = new CapsuleButton(openText(), SecondaryButtonStyle{false});
        button->setToolTip(QStringLiteral("Доступ закрыт — включается в настройках"));
        button->setAccessibleName(QStringLiteral("%1: %2").arg(openText(), m_spec.title));
        connect(button, &QAbstractButton::clicked, this, [this] {
            m_asked = true;
            m_permissions.openPane(m_spec.pane);
        });
        return button;
    }
    case PermissionStatus::Kind::Granted:
        return new GrantedMark(celebrate);
    case PermissionStatus::Kind::Unavailable: {
        auto *reason = new Paragraph(m_status.reason, Color::inkSoft(), Font::system(12), 0, Qt::AlignRight);
        reason->setMaximumTextWidth(200);
        return reason;
    }
    }
    return nullptr;
}

void PermissionRow::showHint(bool shown, bool animate)
{
    if (!animate) {
        m_hintFade->stop();
        m_hintOpacity->setEnabled(false);
        m_hint->setVisible(shown);
        return;
    }
    const bool running = m_hintFade->state() == QAbstractAnimation::Running;
    const bool visible = !m_hint->isHidden();
    if (shown == visible && !running)
        return;
    const qreal from = running ? m_hintFade->value().toReal() : (visible ? 1.0 : 0.0);
    m_hint->setVisible(true);
    m_hintFade->animate(from, shown ? 1.0 : 0.0);
}
