#include "library/export.h"

#include "library/formats.h"
#include "library/meeting.h"
#include "services/log.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace Export {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Export", text);
}

bool keepsInLink(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

void putOnClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

QString percentEncoded(const QString &text)
{
    if (!QStringView(text).isValidUtf16())
        return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(text.size() * 3);
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (keepsInLink(c)) {
            encoded += character;
            continue;
        }
        for (const char byte : character.toUtf8()) {
            const auto value = static_cast<unsigned char>(byte);
            encoded += u'%';
            encoded += QLatin1Char(hex[value >> 4]);
            encoded += QLatin1Char(hex[value & 0xF]);
        }
    }
    return encoded;
}

std::optional<QString> mailLinkText(const Meeting &meeting)
{
    const std::optional<QString> summary = summaryText(meeting);
    if (!summary)
        return std::nullopt;
    const QString body = *summary + QStringLiteral("\n\n") + tr("Резюме составлено в Talvoren — ")
        + QString::fromLatin1(webAddress);
    return QStringLiteral("mailto:?subject=") + percentEncoded(meeting.title()) + QStringLiteral("&body=")
        + percentEncoded(body);
}

std::optional<QUrl> mailURL(const Meeting &meeting)
{
    const std::optional<QString> link = mailLinkText(meeting);
    if (!link)
        return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool copySummary(const Meeting &meeting)
{
    const std::optional<QString> text = summaryText(meeting);
    if (!text)
        return false;
    putOnClipboard(*text);
    return true;
}

bool copyTranscript(Meeting &meeting)
{
    const QString text = transcriptText(meeting);
    if (text.isEmpty())
        return false;
    putOnClipboard(text);
    return true;
}

bool mailSummary(const Meeting &meeting)
{
    const std::optional<QUrl> url = mailURL(meeting);
    if (!url)
        return false;
    return QDesktopServices::openUrl(*url);
}

void save(Meeting &meeting, std::function<void(const QString &path)> done)
{
    const QString title = meeting.title();
    // The document as it is when the user asked, whatever the meeting becomes while the panel
    // is open.
    const QByteArray bytes = markdown(meeting, allParts).toUtf8();

    const QPointer<QWidget> window = QApplication::activeWindow();
    auto *dialog = new QFileDialog(window, tr("Экспорт в Markdown"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, tr("Сохранить"));
    dialog->setNameFilter(tr("Markdown (*.md)"));
    dialog->setDefaultSuffix(QStringLiteral("md"));
    if (const std::optional<QString> start = folder())
        dialog->setDirectory(*start);
    dialog->selectFile(fileName(title, meeting.date()));
    if (!window)
        dialog->setWindowModality(Qt::ApplicationModal);

    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [=](const QString &path) {
        if (path.isEmpty())
            return;
        QString reason;
        if (!replaceFile(path, bytes, &reason)) {
            Log::write(QStringLiteral("экспорт «") + title + QStringLiteral("» не сохранился: ") + reason);
            auto *alert = new QMessageBox(QMessageBox::Warning, tr("Экспорт в Markdown"), reason,
                                          QMessageBox::Ok, window);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            if (!window)
                alert->setWindowModality(Qt::ApplicationModal);
            alert->open();
            return;
        }
        if (done)
            done(path);
    });
    dialog->open();
}

} // namespace Export
