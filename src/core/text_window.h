#pragma once

#include <QString>

namespace somvale::Text {

// Outside texts (server bodies, model replies) are only ever kept a few hundred characters long.
// The cuts that make those short forms read at most this many UTF-16 units of a text, so a huge body
// costs no more than a normal one. Real answers are far shorter, and for them nothing changes.
inline constexpr qsizetype cutWindowUnits = 16 * 1024;

// The first `units` UTF-16 units of the text (the whole text when it is shorter), one fewer when the
// last of them would be the first half of a surrogate pair.
[[nodiscard]] QString cutWindow(const QString& text, qsizetype units = cutWindowUnits);

} // namespace somvale::Text
