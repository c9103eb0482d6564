#pragma once
// The clip maker, shown in a sheet over the main window for one ClipDraft: the preview with its
// play button on the left; on the right the title, a hint, the asked words as chips (a click
// marks a word for the paw's underline, or moves the clip to a pale word that did not fit), the
// room line that says how full the clip is, the switch that shows or hides the speaker's name,
// the consent note when the voice is someone else's, and the action row that renders the video
// once and copies or saves it. The sheet edits its own copy of the clip; the meeting and its
// files never change. Every change of the clip stops the preview, builds the frame again and
// turns "Скопировано" back. A render under way outlives the sheet (ClipWork).

#include "clips/cliproute.h"
#include "clips/clipwork.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CapsuleButton;
class CheckBox;
class ClipPreview;
class ClipWord;
class Library;
class ProgressLine;
class QLabel;
class QScrollArea;
class QStackedWidget;

class ClipSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize size{820, 556};
    static constexpr int inset = 28;
    static inline const QString hintText =
        QStringLiteral("Кошка ведёт лапой под словами, пока они звучат. Нажми на те, что нужно подчеркнуть.");
    static inline const QString roomNoteText = QStringLiteral(
        "В ролик входит около 300 знаков и не больше 30 секунд речи. Нажми на бледное слово\u00A0— ролик сдвинется к "
        "нему.");
    static inline const QString consentText =
        QStringLiteral("В ролике настоящий голос. Отправляй его, только если собеседник знал о записи\u00A0— а где "
                       "закон требует согласия всех, оно есть.");
    static inline const QString copyHelp = QStringLiteral("Скопировать файл ролика\u00A0— вставь его в чат или письмо");
    static inline const QString failedText = QStringLiteral("Не получилось собрать ролик");
    static inline const QString renderingText = QStringLiteral("Собираю ролик…");

    // The saved notice goes to `library` (none: no notice).
    ClipSheet(ClipDraft draft, Library *library, QWidget *parent = nullptr);
    ~ClipSheet() override;

    const ClipDraft &draft() const { return m_draft; }
    const Clip &clip() const { return m_cut.clip; }
    Clip::Range taken() const { return m_cut.words; }
    bool fitsWhole() const { return m_cut.words == m_draft.asked; }
    // The renderer of the current clip; none while it is being made or when none can be.
    std::optional<ClipFrame> frame() const;
    ClipWork &work() const { return *m_work; }

    // A click on the chip of token `n`: marks or unmarks a word of the clip, moves the clip to a
    // pale word.
    void press(qsizetype n);
    // Moves the clip to the pale word at token `n`; nothing when no clip reaches it.
    void reach(qsizetype n);
    void setNameShown(bool shown);

    // Copies the clip's file to the clipboard (rendering it when needed) and returns at once.
    void copy();
    // Asks where to save it, in a dialog over the sheet.
    void save();
    // Saves it to `target` (rendering it when needed) and returns at once: the notice and the
    // closing of the sheet on success, a message box over the sheet on failure.
    void saveTo(const QString &target);

    // The room line's figures: "<seconds> с", and "· войдёт <n> слов из <m>" when cut short.
    static QString roomFigures(const Clip &clip, Clip::Range taken, Clip::Range asked);
    QString roomFigures() const;
    // The bar's colour: faint while the whole asked range fits.
    QColor roomBarColor() const;
    // The chip the list is scrolled to centre on first show: the clip's last word when cut short.
    std::optional<qsizetype> firstScrollTarget() const;

    ClipPreview *preview() const { return m_preview; }
    const QList<ClipWord *> &chips() const { return m_chips; }
    QScrollArea *chipArea() const { return m_chipArea; }
    CheckBox *nameToggle() const { return m_name; }
    QLabel *roomNote() const { return m_roomNote; }
    QLabel *consentNote() const { return m_consent; }
    QLabel *failedLabel() const { return m_failed; }
    QWidget *actionRow() const { return m_actions; }
    QWidget *renderRow() const { return m_rendering; }
    ProgressLine *progressLine() const { return m_progress; }
    CapsuleButton *copyButton() const { return m_copy; }
    CapsuleButton *saveButton() const { return m_save; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildChips();
    QWidget *buildRoom();
    QWidget *buildActions();
    void setCut(Clip::Cut cut);
    void refreshChips();
    void refreshRoom();
    void refreshActions();
    // Shows the action row's `page` (the buttons, or the rendering bar), and `keyboard` on it
    // takes the keyboard when the page shown before had it.
    void turnActionPage(QWidget *page, QWidget *keyboard);
    void placeChipArea();
    // Runs `action` once the renderer of the current clip is made (at once when it is).
    void withFrame(std::function<void()> action);
    void saveMade(const QString &target);

    ClipDraft m_draft;
    Clip::Cut m_cut;
    QPointer<Library> m_library;
    std::shared_ptr<ClipWork> m_work;
    bool m_scrolled = false;
    bool m_copiedShown = false;
    std::function<void()> m_afterFrame;

    ClipPreview *m_preview;
    QWidget *m_column;
    QList<ClipWord *> m_chips;
    QScrollArea *m_chipArea = nullptr;
    QWidget *m_bar = nullptr;
    QLabel *m_figures = nullptr;
    QLabel *m_roomNote = nullptr;
    CheckBox *m_name = nullptr;
    QLabel *m_consent = nullptr;
    QStackedWidget *m_actionStack = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_rendering = nullptr;
    ProgressLine *m_progress = nullptr;
    QLabel *m_failed = nullptr;
    CapsuleButton *m_copy = nullptr;
    CapsuleButton *m_save = nullptr;
    QWidget *m_close = nullptr;
};
