/*
 * Edits the cloud service's address and passes every keystroke on, without a save button. Typing
 * goes to CloudAddress::take() and then to the status line; a change of the stored setting comes
 * back through the Defaults notifier to follow(). The status is worked out from the text in the
 * field.
 */
#include "onboarding/cloudaddressfield.h"

#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "ui/themedlabel.h"

#include <QLineEdit>
#include <QVBoxLayout>

CloudAddressField::CloudAddressField(QWidget *parent) : QWidget(parent), m_field(new QLineEdit)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString title = tr("Адрес сервиса");
    column->addWidget(new ThemedLabel(title, Color::inkSoft(), Font::system(12, QFont::DemiBold)));
    column->addSpacing(8);
    m_field->setAccessibleName(title);
    m_field->setPlaceholderText(QStringLiteral("https://…"));
    m_field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(new FieldRow(QStringLiteral("globe-02"), m_field, Font::monospaced(13)));
    column->addSpacing(10);
    m_line = new FieldStatusLine;
    column->addWidget(m_line);

    m_field->setText(CloudAddress::stored().value_or(QString()));
    // textEdited fires for the user's typing but not for setText(), so filling the field from the
    // store never writes back to it.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        CloudAddress::take(text);
        showStatus();
    });
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("cloudURL"))
            follow();
    });
    showStatus();
}

FieldStatus CloudAddressField::statusFor(const QString &typed)
{
    // Text of spaces alone counts as empty and gets the neutral hint instead of a problem.
    if (typed.trimmed().isEmpty())
        return {FieldStatus::Mark::None,
                tr("Сервис, совместимый с OpenAI, без «/v1»: https или этот компьютер"), {}};
    if (const std::optional<QString> problem = CloudAddress::problem(typed))
        return {FieldStatus::Mark::Problem, *problem, *problem};
    return {FieldStatus::Mark::Ok, tr("Адрес сохранён"), {}};
}

void CloudAddressField::follow()
{
    // The text typed here already stands for what is stored: only another window's change is
    // shown, so a half-typed address is never taken out of the field.
    if (CloudAddress::holds(m_field->text()))
        return;
    // setText() does not trigger the typing handler, so the status has to be renewed here by hand.
    m_field->setText(CloudAddress::stored().value_or(QString()));
    showStatus();
}

void CloudAddressField::showStatus()
{
    m_status = statusFor(m_field->text());
    m_line->setStatus(m_status);
}
