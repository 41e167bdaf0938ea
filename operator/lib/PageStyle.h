#pragma once

namespace OuxunOperator {

// The font list of every page the operator serves. The machine's CJK font comes first: it has Latin
// letters and digits too, so a line mixing them reads in one face; a bare "sans-serif" picked the
// Chinese and the Latin parts from different fonts (and digits ended up in a serif face).
inline constexpr char kPageFontFamily[] = "\"WenQuanYi Micro Hei\", sans-serif";

} // namespace OuxunOperator
