#pragma once

#include "core/moment.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace somvale {

// The result of a frame whose sidecar names none; the sample-photos page shows it in its language.
inline constexpr QStringView archiveFallbackResult = u"样张";

// One archived frame as the sample-photos page lists it; identified by `id`, the frame's file stem.
struct ArchiveItem {
    QString id;
    Moment capturedAt; // the time of listing when the sidecar's time is missing or unreadable
    QString result;    // trimmed; archiveFallbackResult when the sidecar has none
    QString reason;
    std::optional<std::int64_t> latencyMs;
    std::optional<QByteArray> jpeg; // absent when the JPEG file cannot be read

    friend bool operator==(const ArchiveItem&, const ArchiveItem&) = default;
};

} // namespace somvale
