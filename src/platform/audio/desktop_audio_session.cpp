/*
 * Looks the microphone up in AudioDevices on each call, keeping no state, and accepts every
 * routing request without reading its arguments.
 */
#include "platform/audio/desktop_audio_session.h"

#include "platform/audio/audio_devices.h"

namespace somvale {

bool DesktopAudioSession::isInputAvailable() const {
    return AudioDevices::hasInput();
}

bool DesktopAudioSession::setCategory(Category, bool) {
    return true;
}

bool DesktopAudioSession::setActive() {
    return true;
}

bool DesktopAudioSession::overrideOutputToSpeaker() {
    return true;
}

} // namespace somvale
