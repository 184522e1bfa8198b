#pragma once

#include "policies/frame_vote.h"

#include <QString>

namespace somvale::LabelParser {

// Turns a model's free-text reply into a vote. The label tests run on the upper-cased text in the
// order MASK_OFF, MASK_ON, NO_PERSON (or "NO PERSON"), so a reply naming both mask labels counts as
// mask off; anything else is uncertain. Only the first Text::cutWindowUnits units of the trimmed
// reply are read. Token counts are -1, no quota or sleep day.
[[nodiscard]] CloudClassification parse(const QString& text);

} // namespace somvale::LabelParser
