#include "night_audio_backends.h"

#include "platform/audio/audio_devices.h"
#include "platform/audio/desktop_audio_session.h"
#include "platform/audio/pulse_alarm_player.h"
#include "platform/audio/pulse_audio_input.h"

namespace somvale {

NightAudio::Backends systemAudioBackends(Scheduler& scheduler) {
    // The sound server is asked for its microphones now, so that the first answer is there when a
    // night starts.
    AudioDevices::watch();
    NightAudio::Backends backends;
    backends.scheduler = &scheduler;
    backends.input = std::make_unique<PulseAudioInput>();
    backends.session = std::make_unique<DesktopAudioSession>();
    // Straight to the sound server, as the microphone: Qt's engine never connects again after a
    // failed first try.
    backends.player = std::make_unique<PulseAlarmPlayer>();
    backends.vibrator = std::make_unique<NoVibrator>();
    backends.volume = std::make_unique<PulseVolumeProbe>();
    return backends;
}

} // namespace somvale
