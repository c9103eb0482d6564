#pragma once
// What a screen reader meets of a chat message's text: a text named by who wrote it and what it
// says ("Вы: …" for a question, "Ассистент: …" for an answer), readable and selectable as the
// text it shows, with each link in it (a time code, a web address) a link node of its own whose
// press action does what a click on it does. The link nodes are made when asked for and dropped
// when the text changes or goes. GUI thread only.

class SelectableText;

namespace MessageAccessible {

// `text`, before it is first shown, is read that way.
void install(SelectableText *text);

} // namespace MessageAccessible
