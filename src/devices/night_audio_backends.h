#pragma once

#include "devices/night_audio.h"

namespace somvale {

// The real audio backends of this platform: the microphone, the siren and the output volume through
// the PulseAudio client library, and no vibration.
[[nodiscard]] NightAudio::Backends systemAudioBackends(Scheduler& scheduler);

} // namespace somvale
