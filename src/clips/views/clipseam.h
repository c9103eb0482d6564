#pragma once
// Hands the transcript the clips' cut: the clip offered over selected words is fitted by
// Clip::Source, as the sheet will fit it. Installed once by the composition root. GUI thread.

namespace ClipSeam {

void install();

} // namespace ClipSeam
