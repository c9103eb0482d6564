#pragma once
// The AT-SPI Selection interface (org.a11y.atspi.Selection) for the accessible elements that
// answer AccessibleSelection (services/accessibleselection.h), which Qt 6.4's bridge to the
// accessibility bus does not offer. Orca asks a list that offers it for its selected children in
// a few calls; a list that does not is walked child by child from the first until the focused
// one is found, on every key that moves in it.
//
// The bridge answers every element through one object on its connection to the accessibility
// bus: the elements are the paths under /org/a11y/atspi/accessible. Once the bridge is up, that
// object is put behind one of ours, which answers the Selection calls, and the question of which
// interfaces an element has, for the elements that answer AccessibleSelection; it also answers
// the text attribute runs of a text without attributes (Qt's text fields), which the bridge tells
// as empty runs, so that Orca reads a field's line to its last character; and it hands every other
// call to the bridge as it came. Should the bridge not be found as expected, it is left alone and
// lists are walked as before. GUI thread only.

namespace AtSpiSelection {

// From now on, each time the bridge becomes active it is answered so. Once per run is enough.
void install();

// Whether the bridge is answered so now.
bool isAnswering();

} // namespace AtSpiSelection
