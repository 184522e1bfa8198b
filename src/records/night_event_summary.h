#pragma once

#include <QString>

namespace somvale {

// One line of the event file prepared for the log page; identified by `id`.
struct NightEventSummary {
    // The line's position among the non-empty lines (from 0), "-" and its time; "bad-" and the position
    // for a line that is not a JSON object.
    QString id;
    QString time; // the line's "time" as stored; empty when absent
    QString text;

    friend bool operator==(const NightEventSummary&, const NightEventSummary&) = default;
};

} // namespace somvale
