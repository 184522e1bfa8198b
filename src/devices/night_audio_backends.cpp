#include "night_audio_backends.h"

#include "platform/qt_alarm_player.h"
#include "platform/qt_audio_input.h"
#include "platform/qt_audio_session.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace somvale {

NightAudio::Backends systemAudioBackends(Scheduler& scheduler) {
    // The device list is set up on first use; do that here, on the main thread, before the snore
    // queue asks for it.
    (void)QMediaDevices::audioInputs();
    NightAudio::Backends backends;
    backends.scheduler = &scheduler;
    backends.input = std::make_unique<QtAudioInput>();
    backends.session = std::make_unique<QtAudioSession>();
    backends.player = std::make_unique<QtAlarmPlayer>();
    backends.vibrator = std::make_unique<NoVibrator>();
    backends.volume = std::make_unique<PulseVolumeProbe>();
    return backends;
}

} // namespace somvale
