#pragma once

#include "core/moment.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace somvale {

// One frame to archive with the values of its sidecar.
struct ArchivePayload {
    Moment capturedAt;
    QString result; // display text in the interface language, stored unchanged
    QString vote;   // raw frame label ("MASK_ON", …) or round tag ("AIM_MISS", "SAMPLE", …)
    std::int64_t latencyMs = 0;
    std::int64_t roundMs = 0;
    QString fillMode; // raw FillLightMode text
    QString reason;
    QByteArray jpeg;                    // stored unchanged
    std::int64_t promptTokens = -1;     // -1: unknown, left out of the sidecar
    std::int64_t completionTokens = -1; // -1: unknown, left out of the sidecar

    friend bool operator==(const ArchivePayload&, const ArchivePayload&) = default;
};

} // namespace somvale
