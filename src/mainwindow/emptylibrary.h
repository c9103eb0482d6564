#pragma once
// The detail page while the library holds no meeting: the application's icon and a short
// promise, the three ways in as cards side by side (record a call now, open a recording from
// disk, switch on auto-record) that follow the recorder live, and the drop zone under them. A
// page too narrow for the three side by side stacks them, each as wide as the drop zone.
// Files dropped anywhere on the page go to the window, which adds them to the library. The
// content stands centred and scrolls only when it is taller than the page. GUI thread only.

#include "ui/theme.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class Card;
class CapsuleButton;
class DropZone;
class QHBoxLayout;
class Paragraph;
class QScrollArea;
class StatusPill;
class ThemedLabel;
class TrayRecorder;

class EmptyLibrary : public QWidget {
    Q_OBJECT
public:
    // Without a recorder the record and auto-record buttons do nothing and stay disabled.
    explicit EmptyLibrary(TrayRecorder *recorder, QWidget *parent = nullptr);

    static inline const QString promise = QStringLiteral(
        "Talvoren запишет созвон, расшифрует его по спикерам и соберёт резюме: решения, задачи, открытые вопросы.");
    static inline const QString recordIdleText =
        QStringLiteral("Твой микрофон и звук компьютера — пока не остановишь. Собеседников стоит предупредить.");
    static inline const QString autoOffText =
        QStringLiteral("Пусть Talvoren сам начинает запись, когда начинается созвон в браузере или Zoom.");
    static inline const QString autoOnText =
        QStringLiteral("Начался созвон в браузере или Zoom — запись пойдёт сама, а после него встанет в расшифровку.");
    static inline const QString autoHelp =
        QStringLiteral("Записывать созвоны автоматически — выключается в меню Talvoren в трее");
    // Without a tray host the panel opens from the window's menu instead.
    static inline const QString autoHelpNoTray = QStringLiteral(
        "Записывать созвоны автоматически — выключается в панели Talvoren: меню «Файл» → «Панель Talvoren»");
    // The auto-record button's help for a desktop with or without a tray host; the page asks
    // again each time it is shown, as a tray host may come or go.
    static QString autoHelpFor(bool trayHost) { return trayHost ? autoHelp : autoHelpNoTray; }

    // What the cards show now.
    QList<Card *> cards() const;
    QString recordTitle() const;
    QString recordText() const;
    bool recordTextIsError() const;
    CapsuleButton *recordButton() const { return m_recordButton; }
    CapsuleButton *openButton() const { return m_openButton; }
    ThemedLabel *openShortcut() const { return m_openShortcut; }
    QString autoText() const;
    // "Включить" while auto-record is off; the pill "Включена" takes its place while it is on.
    CapsuleButton *autoButton() const { return m_autoButton; }
    StatusPill *autoPill() const { return m_autoPill; }
    DropZone *dropZone() const { return m_dropZone; }
    QScrollArea *scroller() const { return m_scroller; }
    // Files are being dragged over the page.
    bool isTargeted() const;

    // The wall clock the running time is read from; tests give their own.
    void setNow(std::function<QDateTime()> now);

Q_SIGNALS:
    // The open-file card or the drop zone asks for the import panel.
    void importRequested();
    // Local files were dropped on the page.
    void filesDropped(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Card *card(const QString &icon, ThemeColor tint, ThemedLabel *title, Paragraph *text, QWidget *action);
    void follow();
    void scheduleTick();
    void equalizeCards();
    void arrangeCards();

    QPointer<TrayRecorder> m_recorder;
    std::function<QDateTime()> m_now;
    QScrollArea *m_scroller;
    QList<Card *> m_cards;
    QHBoxLayout *m_cardRow;
    QWidget *m_lower;
    int m_cardWidth = 0;
    ThemedLabel *m_recordTitle;
    Paragraph *m_recordText;
    CapsuleButton *m_recordButton;
    CapsuleButton *m_openButton;
    ThemedLabel *m_openShortcut;
    Paragraph *m_autoText;
    CapsuleButton *m_autoButton;
    StatusPill *m_autoPill;
    bool m_autoRefused = false;
    DropZone *m_dropZone;
    QTimer m_tick;
};
