#include "settings/stylerows.h"

#include "engine/enginesettings.h"
#include "engine/summarystyle.h"
#include "services/defaults.h"
#include "settings/languages.h"
#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "ui/segmentedpicker.h"
#include "ui/themedlabel.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {

const QList<SummaryStyle::Detail> &levels()
{
    static const QList<SummaryStyle::Detail> all = SummaryStyle::Detail::allCases();
    return all;
}

SummaryStyle::Detail storedDetail()
{
    return SummaryStyle::Detail::fromRaw(Settings::summaryDetail()).value_or(SummaryStyle::Detail::Normal);
}

QString levelLabel(SummaryStyle::Detail level)
{
    switch (level) {
    case SummaryStyle::Detail::Short: return QCoreApplication::translate("StyleRows", "Коротко");
    case SummaryStyle::Detail::Normal: return QCoreApplication::translate("StyleRows", "Обычно");
    case SummaryStyle::Detail::Detailed: return QCoreApplication::translate("StyleRows", "Подробно");
    }
    return {};
}

} // namespace

StyleRows::StyleRows(SettingsSection &section, QObject *parent)
    : QObject(parent)
{
    m_language = new SettingsCombo(tr("Язык резюме"));
    m_language->addOption(appLanguageOption(), QStringLiteral("app"));
    m_language->addOption(tr("Как на созвоне"), QStringLiteral("call"));
    m_language->addDivider();
    for (const QString &code : Languages::codes())
        m_language->addOption(Languages::label(code), code);
    section.addRow(tr("Язык резюме"), m_language);
    connect(m_language, &SettingsCombo::picked, this, [](const QString &value) { Settings::setSummaryLanguage(value); });

    QStringList labels;
    for (SummaryStyle::Detail level : levels())
        labels << levelLabel(level);
    m_detail = new SegmentedPicker(tr("Подробность"), labels);
    m_detailRow = section.addRow(tr("Подробность"), m_detail);
    connect(m_detail, &SegmentedPicker::activated, this, [this](int index) {
        Settings::setSummaryDetail(levels().value(index, SummaryStyle::Detail::Normal).rawValue());
        follow();
    });

    auto *notes = new QWidget;
    auto *block = new QVBoxLayout(notes);
    block->setContentsMargins(SettingsSection::rowInset, 7 + 2, SettingsSection::rowInset, 7 + 2);
    block->setSpacing(6);
    block->addWidget(new ThemedLabel(tr("Свои указания"), Color::ink(), Font::system(13)));
    ThemedLabel *help = settingsFooter(tr("Что ещё учесть в резюме\u00A0— модель прочтёт это каждый раз"));
    block->addWidget(help);
    m_notes = new GrowingTextField(2, 5);
    m_notes->setAccessibleName(tr("Свои указания"));
    m_notes->setPlaceholderText(tr("Например: задачи начинай с глагола, суммы пиши в рублях"));
    block->addSpacing(2);
    block->addWidget(m_notes);
    section.addRow(notes);
    // Every keystroke stores the whole text as typed; the engine trims it when it reads it.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        const QString text = m_notes->toPlainText();
        if (text != Settings::summaryNotes())
            Settings::setSummaryNotes(text);
    });

    section.addFooter(tr("Язык, подробность и указания — для новых встреч. Старую пересоберёт «Пересобрать резюме» в её меню."));

    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, &StyleRows::follow);
    follow();
}

QString StyleRows::appLanguageOption()
{
    return tr("Как у приложения — %1").arg(Languages::label(Languages::appCode()));
}

void StyleRows::follow()
{
    m_language->setValue(Settings::summaryLanguage());
    const SummaryStyle::Detail level = storedDetail();
    m_detail->setCurrent(int(levels().indexOf(level)));
    m_detailRow->setSubtitle(level.hint());
    const QString notes = Settings::summaryNotes();
    if (m_notes->toPlainText() != notes) {
        m_loading = true;
        m_notes->setPlainText(notes);
        m_loading = false;
    }
}
