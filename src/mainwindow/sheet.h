#pragma once
// A sheet over the main window: a window-modal dialog that shows one piece of content at a
// time. Whoever owns a route (the settings screen's shown flag, later the clip being made)
// presents content while the route holds something, dismisses the sheet when it no longer
// does, and clears the route when the user closes the sheet (its close button, Esc, Ctrl+W).
// Presenting again replaces the content at once. Closed by the user, the sheet gives the keyboard
// back to where it was in the window when the sheet came. GUI thread only.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

class QWidget;

class Sheet : public QObject {
    Q_OBJECT
public:
    enum class Sizing { Resizable, Fixed };

    // The sheet lies over `window`, which owns it, and names itself `title` where the desktop
    // shows a window's title; a fixed sheet keeps `size` whatever its content asks for.
    Sheet(QWidget *window, const QString &title, QSize size, Sizing sizing = Sizing::Resizable);
    ~Sheet() override;

    // Shows `content` (the sheet takes it), replacing what the sheet showed.
    void present(QWidget *content);
    // Closes the sheet without telling closed().
    void dismiss();

    bool isPresented() const;
    QDialog *dialog() const { return m_dialog; }
    QWidget *content() const { return m_content; }

Q_SIGNALS:
    // The user closed the sheet.
    void closed();

private:
    QWidget *m_window;
    QString m_title;
    QSize m_size;
    Sizing m_sizing;
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_content;
    // What had the keyboard in the window as the sheet came.
    QPointer<QWidget> m_return;
    bool m_dismissing = false;
};
