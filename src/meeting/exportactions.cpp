/*
 * Takes a meeting's text out of the application: to the clipboard, to a mail link, or to a
 * Markdown file the user names. The copying and mailing functions answer with a bool on return.
 * Saving returns while its dialog is still open, so its outcome comes later, through the callback
 * or an alert.
 */
#include "meeting/exportactions.h"

#include "library/export.h"
#include "library/formats.h"
#include "library/meeting.h"
#include "services/log.h"
#include "services/writereason.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace Export {

namespace {

// The menu entries look their strings up under the same "Export" context, so both places share one
// set of translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("Export", text);
}

void putOnClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

bool copySummary(const Meeting &meeting)
{
    // A missing summary is told by an empty optional, a missing transcript by an empty string,
    // hence the different tests in the two copy functions.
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
    // A name typed without a suffix gets this one: "standup" is saved as "standup.md".
    dialog->setDefaultSuffix(QStringLiteral("md"));
    if (const std::optional<QString> start = folder())
        dialog->setDirectory(*start);
    dialog->selectFile(fileName(title, meeting.date()));
    if (!window)
        dialog->setWindowModality(Qt::ApplicationModal);

    // The slot holds copies of the title, the bytes, the guarded window pointer and the callback,
    // but nothing of the meeting, which may be gone by the time a path is picked.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [=](const QString &path) {
        if (path.isEmpty())
            return;
        QString reason;
        // A failed write ends in the log and the alert without calling `done`, so a caller can
        // take the callback as proof that the file was written.
        if (!replaceFile(path, bytes, &reason)) {
            Log::write(QStringLiteral("экспорт «%1» не сохранился: %2: %3").arg(title, path, reason));
            // The file's path comes from the user and is shown as it is.
            auto *alert = new QMessageBox(QMessageBox::Warning, tr("Экспорт в Markdown"),
                                          tr("Не удалось сохранить %1: %2").arg(path, WriteReason::of(reason)),
                                          QMessageBox::Ok, window);
            alert->setTextFormat(Qt::PlainText);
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
