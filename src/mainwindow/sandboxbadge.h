#pragma once
// The warning box at the foot of the sidebar while the library is a sandbox library (its root
// came from TALVOREN_LIBRARY or lies in the temporary folder): meetings recorded there stay out
// of the real library, and auto-record is on only when a launch argument or a switch during the
// run (which the sandbox does not store) turned it on; the message says which. It follows the
// recorder's auto-record switch as it changes. GUI thread only.

#include <QPointer>
#include <QWidget>

class ThemedLabel;
class TrayRecorder;

class SandboxBadge : public QWidget {
    Q_OBJECT
public:
    explicit SandboxBadge(TrayRecorder *recorder, QWidget *parent = nullptr);

    // How auto-record came to stand as it does.
    enum class AutoRecord { Off, ByArgument, BySwitch };
    // The message under the title, for auto-record as it stands.
    static QString message(AutoRecord autoRecord);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<TrayRecorder> m_recorder;
    ThemedLabel *m_message;
};
