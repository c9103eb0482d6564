// The tab "Словарь" over a glossary of 2,000 entries (a term and up to three variants each):
// prints the time from building the page until its first frame is painted, and the time of one
// keystroke in the search (typing a word letter by letter, then clearing the field), each until
// the list is painted again. Goals: opening under 300 ms, a keystroke under 50 ms.
//   make bench BENCH=glossary
#include "library/glossary.h"
#include "settings/glossaryfields.h"
#include "settings/glossaryrow.h"
#include "settings/glossarysettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int entryCount = 2000;

QString word(QRandomGenerator &random, int length)
{
    static const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщыэюяabcdefghijklmnoprstuvz");
    QString out;
    for (int i = 0; i < length; ++i)
        out += letters.at(int(random.bounded(letters.size())));
    return out;
}

// Lets the page lay itself out and paints it once, as the screen would.
void settle(QWidget &page)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    page.repaint();
    QCoreApplication::processEvents();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    QRandomGenerator random(37);
    QString text;
    for (int i = 0; i < entryCount; ++i) {
        text += word(random, 4 + int(random.bounded(8)));
        const int variants = int(random.bounded(4));
        for (int v = 0; v < variants; ++v)
            text += (v == 0 ? QStringLiteral(" ← ") : QStringLiteral(", ")) + word(random, 3 + int(random.bounded(7)));
        text += u'\n';
    }
    QFile file(root.filePath(Glossary::fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return 1;
    file.close();
    Glossary glossary(root.path());

    std::printf("glossary of %d entries\n", entryCount);
    std::vector<double> opening;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        GlossarySettings page(glossary);
        page.resize(651, 560);
        page.show();
        settle(page);
        opening.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("  opening the tab: median %.1f ms, slowest %.1f ms (goal: under 300 ms)\n", median(opening),
                *std::max_element(opening.begin(), opening.end()));

    GlossarySettings page(glossary);
    page.resize(651, 560);
    page.show();
    settle(page);
    std::vector<double> keys;
    std::vector<double> clears;
    const QString query = QStringLiteral("ra");
    for (int round = 0; round < 10; ++round) {
        for (const QChar letter : query) {
            QElapsedTimer clock;
            clock.start();
            QTest::keyClicks(page.searchField(), QString(letter));
            settle(page);
            keys.push_back(clock.nsecsElapsed() / 1e6);
        }
        QElapsedTimer clock;
        clock.start();
        page.searchField()->clear();
        settle(page);
        clears.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("  one keystroke in the search: median %.1f ms, slowest %.1f ms (goal: under 50 ms)\n", median(keys),
                *std::max_element(keys.begin(), keys.end()));
    std::printf("  clearing the search (every row back): median %.1f ms, slowest %.1f ms (goal: under 50 ms)\n",
                median(clears), *std::max_element(clears.begin(), clears.end()));
    std::printf("  rows: %lld made once, %lld shown for \"%s\"\n", qlonglong(page.rows().size()),
                [&] {
                    page.setQuery(query);
                    return qlonglong(page.shownRows().size());
                }(),
                query.toUtf8().constData());
    return 0;
}
