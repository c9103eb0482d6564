#pragma once

class QWidget;

// The first meeting page of a run would otherwise pay for loading and shaping its fonts and
// drawing their glyphs inside its first frame. This does that work beforehand, one font per
// idle moment of the event loop, for the window that will show the page; nothing is shown.
void warmMeetingPage(QWidget *window);
