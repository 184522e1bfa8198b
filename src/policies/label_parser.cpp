#include "label_parser.h"

#include "core/text.h"
#include "core/text_window.h"

namespace somvale::LabelParser {

namespace {
constexpr qsizetype rawCharacters = 80;
constexpr double definiteConfidence = 0.85;
constexpr double uncertainConfidence = 0.35;

FrameVote voteOf(const QString& upper) {
    if (upper.contains(QLatin1String("MASK_OFF")))
        return FrameVote::maskOff;
    if (upper.contains(QLatin1String("MASK_ON")))
        return FrameVote::maskOn;
    if (upper.contains(QLatin1String("NO_PERSON")) || upper.contains(QLatin1String("NO PERSON")))
        return FrameVote::noPerson;
    return FrameVote::uncertain;
}
} // namespace

CloudClassification parse(const QString& text) {
    // A reply is a word or a sentence: only the start of a longer text is read, so that a huge one
    // costs no more. QString::toUpper uses the Unicode mapping, never the system locale.
    const QString reply = Text::cutWindow(Text::trimmed(text));
    const FrameVote vote = voteOf(reply.toUpper());
    return CloudClassification(vote, vote == FrameVote::uncertain ? uncertainConfidence : definiteConfidence,
                               Text::prefixCharacters(reply, rawCharacters));
}

} // namespace somvale::LabelParser
