/*
 * Turns libpulse's volume and sink records into a fraction and an output state.
 */
#include "platform/audio/pulse_sink_reading.h"

#include <algorithm>

namespace somvale::PulseSinkReading {

std::optional<float> volumeFraction(const pa_cvolume& volume, bool muted) {
    if (!pa_cvolume_valid(&volume))
        return std::nullopt;
    if (muted)
        return 0.0f;
    // The loudest channel counts: half of PA_VOLUME_NORM gives 0.5, and anything amplified above
    // it gives 1.
    const pa_volume_t loudest = pa_cvolume_max(&volume);
    return std::min(1.0f, static_cast<float>(loudest) / static_cast<float>(PA_VOLUME_NORM));
}

SoundOutputState state(const pa_sink_info& sink) {
    // Mute wins over suspension.
    if (sink.mute != 0)
        return SoundOutputState::muted;
    if (sink.state == PA_SINK_SUSPENDED)
        return SoundOutputState::suspended;
    return SoundOutputState::ready;
}

} // namespace somvale::PulseSinkReading
