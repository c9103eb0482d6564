#include "settings/settingsscreen.h"

#include "engine/setup.h"
#include "permissions/permissions.h"
#include "settings/generalsettings.h"
#include "settings/settingsaccessible.h"
#include "settings/recordingsettings.h"
#include "settings/settingsform.h"
#include "settings/settingsroute.h"
#include "settings/settingssidebar.h"
#include "settings/settingstabs.h"
#include "settings/aboutsettings.h"
#include "settings/extensionsettings.h"
#include "settings/glossarysettings.h"
#include "settings/permissionssettings.h"
#include "settings/summarysettings.h"
#include "ui/accessibility.h"
#include "ui/retire.h"
#include "ui/sheetclosebutton.h"
#include "ui/themedlabel.h"
#include "ui/unsavedsettingline.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

constexpr int closeInset = 14;

} // namespace

SettingsScreen::SettingsScreen(const SettingsModels &models, QWidget *parent)
    : QWidget(parent)
    , m_models(models)
    , m_tab(SettingsRoute::shared().tab())
{
    SettingsAccessible::install();
    setFixedSize(fixedSize());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Setup &setup = m_models.setup;
    Permissions &permissions = m_models.permissions;
    m_sidebar = new SettingsSidebar(
        m_tab, [&setup, &permissions](SettingsTab tab) { return SettingsView::needsAttention(tab, setup, permissions); },
        this);
    m_sidebar->setFixedHeight(fixedHeight);
    row->addWidget(m_sidebar);

    auto *rule = new QWidget(this);
    rule->setFixedWidth(1);
    rule->setObjectName(QStringLiteral("settingsRule"));
    row->addWidget(rule);

    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_title = new ThemedLabel(QString(), Color::ink(), Font::system(20, QFont::Bold), m_column);
    m_title->setObjectName(QLatin1String(SettingsAccessible::titleClass));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setContentsMargins(28, 22, 28, 2);
    m_columnLayout->addWidget(m_title);
    // A choice of the page that the settings file did not take is told once, under the title.
    m_unsaved = new UnsavedSettingLine(Font::system(13), m_column);
    m_unsaved->setContentsMargins(28, 6, 28, 4);
    m_columnLayout->addWidget(m_unsaved);
    row->addWidget(m_column, 1);

    m_close = new SheetCloseButton(this);
    m_close->raise();

    connect(m_sidebar, &SettingsSidebar::selected, this, [](SettingsTab tab) { SettingsRoute::shared().setTab(tab); });
    connect(&SettingsRoute::shared(), &SettingsRoute::tabChanged, this, &SettingsScreen::showTab);
    connect(&SettingsRoute::shared(), &SettingsRoute::spotRequested, this, &SettingsScreen::revealSpot);
    m_pageDue.setSingleShot(true);
    m_pageDue.setInterval(pageDelay);
    connect(&m_pageDue, &QTimer::timeout, this, &SettingsScreen::buildPage);

    connect(&setup, &Setup::engineChanged, this, &SettingsScreen::refreshMarks);
    connect(&setup, &Setup::summaryChanged, this, &SettingsScreen::refreshMarks);
    connect(&setup, &Setup::huggingFaceChanged, this, &SettingsScreen::refreshMarks);
    connect(&permissions, &Permissions::isLoadedChanged, this, &SettingsScreen::refreshMarks);
    connect(&permissions, &Permissions::microphoneChanged, this, &SettingsScreen::refreshMarks);
    connect(&permissions, &Permissions::systemAudioChanged, this, &SettingsScreen::refreshMarks);

    showTab(m_tab);
}

SettingsScreen::~SettingsScreen()
{
    // The pages go first, one still on its way out as well, while the models they write on their
    // way out are certainly here.
    delete m_column;
}

void SettingsScreen::showTab(SettingsTab tab)
{
    if (m_page && tab == m_tab)
        return;
    m_tab = tab;
    m_sidebar->setSelection(tab);
    m_unsaved->reset();
    // A screen reader is told of the tab as the keys choose it and reads it before anything
    // else: the program answers it at once, and the title and the new page, which takes the
    // program for a while to build, come after, together. Arrowed past, a tab builds no page at
    // all.
    if (m_page && QAccessible::isActive()) {
        m_pageDue.start();
        return;
    }
    buildPage();
}

void SettingsScreen::buildPage()
{
    m_pageDue.stop();
    // The heading is named by its text, which the label tells as it changes: a screen reader
    // that rests on it hears the new tab.
    const QString title = SettingsTabs::title(m_tab);
    if (m_title->text() != title)
        m_title->setText(title);
    // A page is never updated into another: its view state starts anew with every tab. The page
    // before may itself have asked for this tab (a permission row's button, a setup banner's
    // "Исправить"): it leaves the screen now and goes once that click is over.
    {
        // A screen reader hears the new page come as one change: told of each of its hundreds of
        // widgets, it reads them all before it speaks the tab the keys chose, for seconds.
        std::optional<AccessibilityHush> hush;
        if (QAccessible::isActive())
            hush.emplace(QList<QWidget *>{m_page});
        Retire::widget(m_page);
        m_page = SettingsPages::make(m_tab, m_models);
        if (hush)
            hush->add(m_page);
        m_page->setParent(m_column);
        m_columnLayout->addWidget(m_page, 1);
        m_page->show();
    }
    m_close->raise();
    settleFocus();
    revealSpot();
}

void SettingsScreen::revealSpot()
{
    // Asked for with the tab it lies on; the page shown now is that tab's, or the spot waits for
    // the page to come.
    if (!m_page || m_pageDue.isActive() || m_tab != SettingsRoute::shared().tab())
        return;
    const std::optional<SettingsSpot> spot = SettingsRoute::shared().takeSpot();
    auto *page = qobject_cast<SettingsPage *>(m_page.data());
    if (!spot || !page)
        return;
    if (QWidget *place = page->spot(*spot))
        page->reveal(place);
}

void SettingsScreen::refreshMarks()
{
    m_sidebar->refreshMarks();
}

void SettingsScreen::settleFocus()
{
    // After the page has let go of any text field (settingsUnfocused), the keys go to the
    // sidebar, so ↑ and ↓ work at once.
    QPointer<SettingsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        QWidget *focused = self->window()->focusWidget();
        if (!focused || !self->isAncestorOf(focused))
            self->m_sidebar->setFocus(Qt::OtherFocusReason);
    });
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    settleFocus();
    // One fresh reading when the screen comes, so the permissions mark has current data.
    if (!m_refreshed) {
        m_refreshed = true;
        m_models.permissions.refresh();
    }
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize close = m_close->sizeHint();
    m_close->setGeometry(width() - closeInset - close.width(), closeInset, close.width(), close.height());
}

void SettingsScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::paper().current());
    painter.fillRect(QRect(SettingsSidebar::fixedWidth, 0, 1, height()), Color::rule().current());
}

namespace SettingsPages {

QWidget *make(SettingsTab tab, const SettingsModels &models)
{
    switch (tab) {
    case SettingsTab::Summary:
        return new SummarySettings(models);
    case SettingsTab::Recording:
        if (models.recorder)
            return new RecordingSettings(models);
        break;
    case SettingsTab::Glossary:
        if (models.glossary)
            return new GlossarySettings(*models.glossary);
        break;
    case SettingsTab::Extension:
        return new ExtensionSettings(ExtensionSettings::standard(models.clock));
    case SettingsTab::Permissions:
        return new PermissionsSettings(models.permissions, models.clock);
    case SettingsTab::About:
        return new AboutSettings({models.setup, models.updates, models.clock, {}});
    case SettingsTab::General:
        if (models.library)
            return new GeneralSettings(models);
        break;
    }
    // A tab whose page is still to come shows its title over an empty page.
    return new SettingsPage;
}

} // namespace SettingsPages
