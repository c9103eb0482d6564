#include "chat/panel/chatlinks.h"

#include "chat/inlinemarkdown.h"
#include "ui/buttonstyles.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace ChatLinks {

Decision decide(const QString &href)
{
    static const QRegularExpression timeLink(QStringLiteral(R"(^talvoren-time://([0-9]{1,7})$)"));
    if (const QRegularExpressionMatch match = timeLink.match(href); match.hasMatch())
        return {Action::Seek, match.captured(1).toDouble()};
    if (InlineMarkdown::isOpenable(href))
        return {Action::Confirm, 0};
    return {};
}

QDialog *confirmation(QWidget *parent, const QString &address)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Открыть ссылку?"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(new ThemedLabel(QStringLiteral("Открыть ссылку?"), Color::ink(), Font::system(15, QFont::DemiBold),
                                      dialog));
    // The address as it is, every character of it, wrapped anywhere: what opens is what is read.
    auto *shown = new QPlainTextEdit(address, dialog);
    shown->setReadOnly(true);
    shown->setWordWrapMode(QTextOption::WrapAnywhere);
    shown->setFont(Font::system(13));
    shown->setFixedHeight(std::min(160, shown->fontMetrics().lineSpacing() * (2 + int(address.size() / 48)) + 12));
    shown->setMinimumWidth(380);
    column->addWidget(shown);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new CapsuleButton(QStringLiteral("Отмена"), SecondaryButtonStyle{}, dialog);
    auto *accept = new CapsuleButton(QStringLiteral("Открыть"), PrimaryButtonStyle{}, dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    column->addLayout(buttons);
    cancel->setAutoDefault(false);
    accept->setDefault(true);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QAbstractButton::clicked, dialog, &QDialog::accept);
    cancel->setFocus();
    return dialog;
}

void confirmInDialog(QWidget *parent, const QString &address, std::function<void()> open)
{
    QDialog *dialog = confirmation(parent, address);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::accepted, dialog, [open = std::move(open)] { open(); });
    dialog->open();
}

void openWithDesktop(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

} // namespace ChatLinks
