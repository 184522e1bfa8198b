#pragma once

#include "devices/night_audio.h"

namespace somvale {

// The real audio backends of this platform: the default microphone and output through Qt Multimedia,
// the PulseAudio volume where it can be read, and no vibration.
[[nodiscard]] NightAudio::Backends systemAudioBackends(Scheduler& scheduler);

} // namespace somvale
