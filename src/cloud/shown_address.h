#pragma once

#include <QString>

namespace somvale {

// An address as the program may show or record it: without its user information (a name and a
// password before the host), whether or not the rest of it is a usable address. Anything else of the
// text stays as it was given.
[[nodiscard]] QString shownAddress(const QString& address);

} // namespace somvale
