#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace somvale::EventLines {

// Splits file bytes into its non-empty lines. Lines end at every line-break character: LF, VT, FF,
// CR and the UTF-8 forms of NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR. Works on bytes, so invalid
// UTF-8 anywhere neither fails nor moves a line boundary. The views point into `bytes`.
[[nodiscard]] std::vector<QByteArrayView> split(QByteArrayView bytes);

// The JSON-lines form of one compact JSON text: U+2028, U+2029 and U+0085, which a compact writer
// leaves raw inside strings and a reader takes for line breaks, become \u escapes.
[[nodiscard]] QByteArray escapeLineBreaks(QByteArray json);

} // namespace somvale::EventLines
