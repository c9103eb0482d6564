#pragma once
// The label of a settings row that names a folder: the folder's icon as the file manager shows
// it, a title with an optional note after " · ", and under them the folder's path with the home
// folder written as "~", cut in the middle when the row is too narrow (the whole path is the
// tool tip). Titles, notes and paths are shown as plain text, whatever they hold. The buttons
// of such a row belong to the row. GUI thread only.

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

class FolderLabel : public QWidget {
    Q_OBJECT
public:
    FolderLabel(const QString &title, const QString &path, const std::optional<QString> &note = std::nullopt,
                QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString path() const { return m_path; }
    std::optional<QString> note() const { return m_note; }
    void setPath(const QString &path);
    void setNote(const std::optional<QString> &note);

    // The first line as it reads: the title, or the title, " · " and the note.
    QString firstLineText() const;
    QLabel *firstLine() const { return m_first; }
    // The second line: the path with "~" for the home folder, as shown now (cut to fit).
    QWidget *pathLine() const;
    QString shownPath() const;

    // `path` with the home folder `home` written as "~": the home folder itself, or a path
    // under it; any other path (a sibling whose name starts like it included) stays whole.
    static QString abbreviated(const QString &path, const QString &home);
    // The same with the user's home folder.
    static QString abbreviated(const QString &path);

    static constexpr int iconSide = 28;

protected:
    void changeEvent(QEvent *event) override;

private:
    class PathLine;
    void showFirstLine();
    void showIcon();

    QString m_title;
    QString m_path;
    std::optional<QString> m_note;
    QLabel *m_icon;
    QLabel *m_first;
    PathLine *m_pathLine;
};
