#include "clips/cliproute.h"

#include "clips/clipexport.h"
#include "library/meeting.h"
#include "services/tips.h"

#include <QApplication>
#include <QSet>

namespace {

std::function<void()> &beeper()
{
    static std::function<void()> beep;
    return beep;
}

ClipRoute::SourceMaker &sourceMaker()
{
    static ClipRoute::SourceMaker make;
    return make;
}

void beep()
{
    if (beeper())
        beeper()();
    else
        QApplication::beep();
}

} // namespace

std::optional<Clip::Cut> ClipDraft::reach(const Clip::Cut &current, qsizetype n) const
{
    const Clip::Range taken = current.words;
    if (n < asked.lower || n >= asked.upper || (n >= taken.lower && n < taken.upper))
        return std::nullopt;
    std::optional<Clip::Cut> cut = n < taken.lower ? source.fit({n, taken.upper}, true)
                                                   : source.fit({taken.lower, n + 1}, false);
    if (!cut)
        return std::nullopt;
    QSet<qsizetype> marked;
    for (qsizetype i = 0; i < current.clip.words.size(); ++i)
        if (current.clip.words.at(i).mark)
            marked.insert(taken.lower + i);
    for (qsizetype i = 0; i < cut->clip.words.size(); ++i)
        cut->clip.words[i].mark = marked.contains(cut->words.lower + i);
    if (!current.clip.speaker)
        cut->clip.speaker.reset();
    return cut;
}

ClipRoute &ClipRoute::shared()
{
    static ClipRoute *route = new ClipRoute;
    return *route;
}

void ClipRoute::setDraft(std::optional<ClipDraft> draft)
{
    if (!draft && !m_draft)
        return;
    m_draft = std::move(draft);
    Q_EMIT draftChanged();
}

void ClipRoute::setBeep(std::function<void()> beep)
{
    beeper() = std::move(beep);
}

void ClipRoute::setSourceMaker(SourceMaker make)
{
    sourceMaker() = std::move(make);
}

void ClipRoute::open(const Meeting &meeting, const Turn &turn, Clip::Range words, bool found)
{
    std::optional<Clip::Source> source = sourceMaker() ? sourceMaker()(meeting, turn) : Clip::Source::make(meeting, turn);
    if (!source) {
        beep();
        return;
    }
    Clip::Range asked;
    if (words.count() > 1)
        asked = {std::clamp<qsizetype>(words.lower, 0, source->count()),
                 std::clamp<qsizetype>(words.upper, 0, source->count())};
    else
        asked = source->phrase(words.lower);
    std::optional<Clip::Cut> cut = source->fit(asked, true);
    if (!cut) {
        beep();
        return;
    }
    if (found)
        Tips::invalidate(tipId);
    const QString speaker = source->speakerName();
    const bool own = source->own();
    shared().setDraft(ClipDraft{QUuid::createUuid(), std::move(*source), asked, std::move(*cut), speaker, own,
                                ClipExport::fileName(meeting.title(), meeting.date())});
}
