/*
 * Stacks captioned status lines in one narrow column, one pair for each meeting state, from queued
 * through running and failed to done. The library and the meetings belong to the scene's keeper
 * rather than to the sheet, since the lines are built on them and need them while the picture is
 * drawn.
 */
#include "gallery.h"

#include "library/library.h"
#include "library/meeting.h"
#include "ui/meetingstatusline.h"
#include "ui/themedlabel.h"

// The status line of a meeting in each state, in a sidebar-wide column.
GALLERY_SCENE("statusline")
{
    LibraryOptions options;
    options.root = context.folder;
    options.testRun = true;
    auto *library = new Library(options, context.keep);

    QWidget *sheet = Gallery::panel();
    sheet->setFixedWidth(300);
    // The cast is unchecked: it relies on the panel's layout being a QVBoxLayout, which
    // addSpacing() below needs.
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->setSpacing(6);
    const QList<std::pair<QString, Meeting::State>> states = {
        {QStringLiteral("в очереди"), Meeting::State::queued()},
        {QStringLiteral("начало"), Meeting::State::running(QStringLiteral("audio"), 0)},
        {QStringLiteral("0,456"), Meeting::State::running(QStringLiteral("asr"), 0.456)},
        {QStringLiteral("неизвестный этап"), Meeting::State::running(QStringLiteral("polish"), 0.8)},
        {QStringLiteral("ошибка"), Meeting::State::failed(QStringLiteral("RuntimeError: CUDA out of memory"))},
        {QStringLiteral("длинная ошибка"),
         Meeting::State::failed(QStringLiteral("ValueError: the audio file could not be decoded because the container "
                                               "header is damaged and no stream could be found in what remains of it"))},
        {QStringLiteral("готово (ничего)"), Meeting::State::done()},
    };
    int i = 0;
    for (const auto &[caption, state] : states) {
        layout->addWidget(new ThemedLabel(caption, Color::inkFaint(), Font::system(10)));
        // The counter gives each meeting a path of its own, m0 to m6 under the scene's folder.
        auto *meeting = new Meeting(QStringLiteral("%1/m%2").arg(context.folder).arg(i++), Meta{}, context.folder, context.keep);
        // Set before the line is built, so the line starts out with this state.
        meeting->setState(state);
        layout->addWidget(new MeetingStatusLine(*library, *meeting));
        layout->addSpacing(8);
    }
    return sheet;
}
