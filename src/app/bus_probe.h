#pragma once

#include <QStringList>

namespace somvale::BusProbe {

// How long a bus daemon may take to answer the first words of a connection.
inline constexpr int answerTimeoutMs = 5000;

// Looks at the session and the system bus before anything connects to them. A bus daemon that takes
// connections but never answers (hung, or stopped) would hold the first connection to it, and the GUI
// thread with it, for good: Qt waits for its answer without a limit, and every later bus call of the
// process waits behind it. Such a bus is pointed at an address that fails at once, so that every
// connection to it, the program's own and Qt's, finds the bus absent. Gives a line for each bus set
// aside. Buses reached otherwise than through a local socket are left as they are.
[[nodiscard]] QStringList setAsideSilentBuses(int timeoutMs = answerTimeoutMs);

} // namespace somvale::BusProbe
