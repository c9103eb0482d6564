#pragma once
// What an assistive technology sees of the transcript: the view as a document of turns, each
// turn its shown text, each word of it a link whose press action plays from that word. The
// interfaces are made when asked for and forgotten when the view's rows change or it goes.

class TranscriptView;

namespace TranscriptAccessible {

// Registers the factory that gives TranscriptView its interface; once per run.
void installFactory();
// Drops the interfaces made for `view`'s rows.
void forget(TranscriptView *view);

} // namespace TranscriptAccessible
