/*
 * Converts votes to their wire labels and back, with rawValue as the single table that parsing and
 * hashing both rely on.
 */
#include "frame_vote.h"

#include <QHash>

namespace somvale {

QString rawValue(FrameVote vote)
{
    switch (vote) {
    case FrameVote::maskOn:
        return QStringLiteral("MASK_ON");
    case FrameVote::maskOff:
        return QStringLiteral("MASK_OFF");
    case FrameVote::noPerson:
        return QStringLiteral("NO_PERSON");
    case FrameVote::uncertain:
        break;
    }
    return QStringLiteral("UNCERTAIN");
}

std::optional<FrameVote> frameVoteFromRaw(const QString& raw)
{
    // A label is found only for votes in this list, so a new case must be added here too.
    for (FrameVote vote : {FrameVote::maskOn, FrameVote::maskOff, FrameVote::noPerson, FrameVote::uncertain}) {
        if (raw == rawValue(vote))
            return vote;
    }
    return std::nullopt;
}

size_t qHash(FrameVote vote, size_t seed) noexcept
{
    return ::qHash(rawValue(vote), seed);
}

} // namespace somvale
