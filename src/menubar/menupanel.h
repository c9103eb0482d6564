#pragma once
// The tray's panel: a frameless popup 340 px wide under the cat-head icon. From top to bottom
// it tells what the recorder is doing, warns about missing permissions and a failed recording,
// starts a recording by hand or shows the running one with its stop and discard buttons,
// switches auto-record and names the sites it covers, shows the meeting being transcribed or
// the queue's length, lists the three newest finished meetings, and opens the main window or
// the settings, or quits. It owns no model: everything shown is read afresh from the recorder,
// the library and the permission model whenever one of them changes. A screen reader meets it as
// the window «Панель Talvoren», told as it opens, and Tab walks it from top to bottom; a recording
// started or stopped while it shows is told, and the keyboard stays with the control that records
// and stops as it turns from one into the other. GUI thread only.

#include "services/clock.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class CapsuleButton;
class Icon;
class IconTile;
class Library;
class Meeting;
class Plaque;
class QLabel;
class QVBoxLayout;
class QuietButton;
class RecordingCard;
class ThemedLabel;
class ToggleSwitch;
class UnsavedSettingLine;
class TrayPermissions;
class TrayRecorder;
class WatchingCat;
class ElidedLabel;

class MenuPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;

    // Any of the three may be null: that part of the panel then shows nothing of it (no
    // recorder: nothing records; no permissions: no warning).
    MenuPanel(TrayRecorder *recorder, Library *library, TrayPermissions *permissions,
              std::shared_ptr<Clock> clock = Clock::steady(), QWidget *parent = nullptr);
    ~MenuPanel() override;

    // The elapsed-time text of the recording card: "mm:ss", from an hour "h:mm:ss"; negative
    // counts as zero.
    static QString clock(double seconds);
    // The time label of a recent meeting: the time today (or later), "Вчера", the weekday within
    // the week, else the day and month.
    static QString stamp(const QDateTime &date, const QDateTime &now);

    // The auto-record row's site names for the stored rules `rules`.
    static QStringList siteNames(const QString &rules);
    static QString subtitle(bool autoRecord, const QStringList &names);
    static QString help(bool autoRecord, const QStringList &names);

    // Where the panel of `size` goes beside a tray icon at `anchor` (or a point, when the host
    // tells no geometry), kept inside `screen`.
    static QPoint placement(const QRect &anchor, const QSize &size, const QRect &screen);

    // The first permission refresh of this panel has finished.
    bool checked() const { return m_checked; }

    // What the panel shows now, for tests and the accessibility tree alike.
    QString stateText() const;
    bool showsWarning() const;
    Plaque *warning() const { return m_warning; }
    Plaque *errorPlaque() const { return m_error; }
    QuietButton *errorSettingsButton() const { return m_errorSettings; }
    QuietButton *fixButton() const { return m_fix; }
    CapsuleButton *recordButton() const { return m_record; }
    CapsuleButton *stopButton() const { return m_stop; }
    QuietButton *discardButton() const { return m_discard; }
    RecordingCard *card() const { return m_card; }
    ToggleSwitch *autoRecordSwitch() const { return m_switch; }
    QString autoRecordSubtitle() const;
    // The processing section: shown, and its text when it shows the queue alone.
    bool showsProcessing() const;
    QString queueText() const;
    const Meeting *processingMeeting() const { return m_processingMeeting; }
    QList<const Meeting *> recentMeetings() const;
    QString recentEmptyText() const;
    QList<QWidget *> footerRows() const { return m_footer; }

    // Runs the shortcut keys as the panel's own: record or stop, settings, quit.
    void recordOrStop();
    void openSettings();
    void openMain();
    void open(const Meeting &meeting);

Q_SIGNALS:
    // The user asked to quit from the panel.
    void quitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    QWidget *header();
    QWidget *controls();
    QWidget *autoRecordRow();
    QWidget *footer();
    QWidget *section(const QString &title, QWidget *content);

    void refresh();
    void refreshMeetings();
    void placeRowKeys();
    void refreshPermissions();
    void fix();

    QPointer<TrayRecorder> m_recorder;
    QPointer<Library> m_library;
    QPointer<TrayPermissions> m_permissions;
    std::shared_ptr<Clock> m_clock;
    bool m_checked = false;
    // A recording runs, as the panel last showed it.
    bool m_recordingShown = false;
    // The keyboard was on the record button as a start got under way: it comes back with the
    // outcome.
    bool m_keysWaiting = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    QList<const Meeting *> m_recentShown;
    const Meeting *m_processingMeeting = nullptr;

    WatchingCat *m_cat = nullptr;
    QWidget *m_stateDot = nullptr;
    ThemedLabel *m_state = nullptr;
    QWidget *m_stateLine = nullptr;
    Plaque *m_warning = nullptr;
    QuietButton *m_fix = nullptr;
    Plaque *m_error = nullptr;
    QuietButton *m_errorSettings = nullptr;
    CapsuleButton *m_record = nullptr;
    QWidget *m_recording = nullptr;
    RecordingCard *m_card = nullptr;
    CapsuleButton *m_stop = nullptr;
    QuietButton *m_discard = nullptr;
    IconTile *m_zap = nullptr;
    ElidedLabel *m_subtitle = nullptr;
    QWidget *m_autoRow = nullptr;
    ToggleSwitch *m_switch = nullptr;
    UnsavedSettingLine *m_autoUnsaved = nullptr;
    QWidget *m_processing = nullptr;
    QVBoxLayout *m_processingContent = nullptr;
    ThemedLabel *m_queue = nullptr;
    QVBoxLayout *m_recentContent = nullptr;
    ThemedLabel *m_recentEmpty = nullptr;
    QList<QWidget *> m_footer;
};
