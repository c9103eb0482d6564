/*
 * Asks for a folder with a QFileDialog and gives the answer to a callback after choose() has
 * returned. A dialog is made for each request and deletes itself when closed, while the chooser
 * object is shared.
 */
#include "settings/folderchooser.h"

#include <QDir>
#include <QFileDialog>

namespace {

class DialogChooser : public FolderChooser {
public:
    void choose(QWidget *parent, const FolderRequest &request,
                std::function<void(std::optional<QString>)> done) override
    {
        auto *dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        // The same dialog on every desktop, with the labels given here.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setWindowTitle(request.title);
        dialog->setLabelText(QFileDialog::Accept, request.accept);
        if (!request.start.isEmpty())
            dialog->setDirectory(request.start);
        // QDialog::finished comes for accepting and for cancelling, so this one handler gives both
        // answers.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
            const QStringList files = dialog->selectedFiles();
            if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty()) {
                done(std::nullopt);
                return;
            }
            // For example "/home/u/Notes/" is handed on as "/home/u/Notes"; the root stays "/".
            done(QDir::cleanPath(QDir(files.first()).absolutePath()));
        });
        dialog->open();
    }
};

} // namespace

std::shared_ptr<FolderChooser> FolderChooser::dialog()
{
    // Made at the first call and kept to the program's end; it has no fields, so callers can share
    // it.
    static const std::shared_ptr<FolderChooser> chooser = std::make_shared<DialogChooser>();
    return chooser;
}
