#include "settings/confirmationdialog.h"

#include "ui/buttonstyles.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

ConfirmationDialog::ConfirmationDialog(const QString &title, const QString &message, const QString &action,
                                       bool destructive, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(8);
    // A long path may break after any of its slashes rather than run out of the dialog.
    QString shown = title;
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    m_title = new ThemedLabel(shown, Color::ink(), Font::system(15, QFont::DemiBold), this);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_message = new ThemedLabel(message, Color::inkSoft(), Font::system(13), this);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new CapsuleButton(tr("Отмена"), SecondaryButtonStyle{}, this);
    PrimaryButtonStyle primary;
    if (destructive)
        primary.tint = Color::recording();
    m_action = new CapsuleButton(action, primary, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_action);
    column->addLayout(buttons);
    // Return never takes the step by itself; the action is a deliberate click.
    m_action->setAutoDefault(false);
    m_cancel->setDefault(true);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_action, &QAbstractButton::clicked, this, &QDialog::accept);
    m_cancel->setFocus();
}

QString ConfirmationDialog::title() const
{
    return windowTitle();
}

QString ConfirmationDialog::message() const
{
    return m_message->text();
}

ConfirmationDialog *ConfirmationDialog::ask(QWidget *parent, const QString &title, const QString &message,
                                            const QString &action, bool destructive, std::function<void()> act,
                                            std::function<void()> dismiss)
{
    auto *dialog = new ConfirmationDialog(title, message, action, destructive, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, dialog, [act = std::move(act), dismiss = std::move(dismiss)](int result) {
        if (result == QDialog::Accepted)
            act();
        else
            dismiss();
    });
    dialog->open();
    return dialog;
}
