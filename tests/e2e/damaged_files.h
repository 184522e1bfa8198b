#pragma once

#include <QByteArray>

// Damaged files a program may find at start: cut off by a crash or a full disk, or overwritten.
namespace somvale::test::damaged {

// A preferences file cut off in the middle of a key.
inline const QByteArray truncatedPreferences = R"({"guard.language": "en", "guard.intervalSec)";

// Two readable event lines of an earlier night, then one torn off mid-write.
inline const QByteArray earlierEventLines =
    R"({"time":"2026-12-15T22:00:00.000Z","kind":"guard","note":"earlier night"})"
    "\n"
    R"({"time":"2026-12-15T22:00:08.000Z","kind":"cycle","vote":"MASK_ON"})"
    "\n";
inline const QByteArray tornEventLine = R"({"time":"2026-12-15T22:00:16.000Z","kind":"cyc)";

inline const QByteArray readableSidecar =
    R"({"capturedAt": 1781560800000, "result": "MASK_ON", "vote": "MASK_ON"})";
inline const QByteArray garbageSidecar("\x01garbage{{{not json", 19);
inline const QByteArray notAnImage = "this is not an image";

} // namespace somvale::test::damaged
