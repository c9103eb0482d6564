#pragma once
// Why a recording did not start, said where the record button is: a warning mark and the
// recorder's line ("Звуковой сервер не запущен — запусти его: …") under the sidebar's button,
// with a button that puts it away. It shows while the recorder holds an error and nothing starts
// or records; a screen reader hears it as it appears, as a notice. The line comes from outside
// the window (the recorder's failure) and is shown as plain text. GUI thread only; the recorder
// outlives it or tells it is gone by being destroyed.

#include <QPointer>
#include <QWidget>

class TextButton;
class ThemedLabel;
class TrayRecorder;

class RecordRefusal : public QWidget {
    Q_OBJECT
public:
    explicit RecordRefusal(TrayRecorder *recorder, QWidget *parent = nullptr);

    // Whether it has something to say now; it shows only then and while it is not held back.
    bool hasRefusal() const { return !m_text.isEmpty(); }
    QString text() const { return m_text; }
    // Held back while the page beside it says the same (the empty library's record card).
    void setHeldBack(bool held);
    TextButton *dismissButton() const { return m_dismiss; }

private:
    void follow();

    QPointer<TrayRecorder> m_recorder;
    ThemedLabel *m_label;
    TextButton *m_dismiss;
    QString m_text;
    bool m_held = false;
};
