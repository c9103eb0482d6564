#pragma once
// The main window (id "main"): created once by the application object and opened only
// through the delegate's hand-off. Its menu holds "Открыть запись…", "Настройки…" and
// "О программе Talvoren". Closing it hides the settings screen; the program keeps running
// in the tray.

#include <QMainWindow>

class TalvorenApp;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(TalvorenApp &app, QWidget *parent = nullptr);

    static inline const QString id = QStringLiteral("main");

    // Shows the window (placed by the placement rule on its first opening), raises and
    // activates it.
    void open();

Q_SIGNALS:
    void shown();
    void hidden();
    // Files chosen in the import panel.
    void filesChosen(const QStringList &files);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildMenu();
    void showImportPanel();

    TalvorenApp &m_app;
    bool m_placed = false;
};
