#pragma once
// Asking the user for a folder, behind a small interface so that the pages' logic is tested with
// answers given by the test. The real one is Qt's own folder dialog, window-modal over the page,
// where new folders can be made. GUI thread only; asking returns at once.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

struct FolderRequest {
    // The dialog's title: what the folder is for.
    QString title;
    // The label of the button that takes the folder.
    QString accept;
    // The folder the dialog opens in; empty for the dialog's own choice.
    QString start;
};

class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // Asks for a folder over `parent` and returns at once; `done` gets the chosen folder's
    // absolute path without a trailing "/", or none when the user cancelled. `done` is called
    // at most once.
    virtual void choose(QWidget *parent, const FolderRequest &request,
                        std::function<void(std::optional<QString> folder)> done) = 0;

    // Qt's own folder dialog.
    static std::shared_ptr<FolderChooser> dialog();
};
