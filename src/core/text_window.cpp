/*
 * Cuts a text by UTF-16 units, stepping back one unit rather than splitting a surrogate pair.
 */
#include "text_window.h"

#include <algorithm>

namespace somvale::Text {

QString cutWindow(const QString& text, qsizetype units) {
    if (text.size() <= units)
        return text;
    // A negative count gives an empty text.
    qsizetype end = std::max<qsizetype>(units, 0);
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

} // namespace somvale::Text
