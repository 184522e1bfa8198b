#pragma once

namespace somvale {

// Chinese is the default language: the application font falls back to an installed CJK family for
// the glyphs its own family lacks, so Chinese renders as text, not boxes, on every platform plugin
// (the offscreen one included), in its own weights where the family has them. The screenshots and
// the QML tests make the same choice. False when no CJK family is installed.
bool useCjkFallbackFont();

} // namespace somvale
