#pragma once

#include "platform/audio/sound_output_state.h"

#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <optional>

// What the sound server says of an output, in the program's terms.
namespace somvale::PulseSinkReading {

// The loudest channel of `volume` as 0 to 1 (above the normal volume counts as 1); a muted output
// reads 0, since the siren would not be heard; a volume without channels is unknown.
[[nodiscard]] std::optional<float> volumeFraction(const pa_cvolume& volume, bool muted);
// Muted before suspended: a muted output that wakes is still not heard.
[[nodiscard]] SoundOutputState state(const pa_sink_info& sink);

} // namespace somvale::PulseSinkReading
