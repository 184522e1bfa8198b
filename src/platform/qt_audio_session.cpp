/*
 * Looks up whether Qt has a default audio input, and grants the other session requests with true
 * while changing nothing.
 */
#include "qt_audio_session.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace somvale {

bool QtAudioSession::isInputAvailable() const {
    return !QMediaDevices::defaultAudioInput().isNull();
}

bool QtAudioSession::setCategory(Category, bool) {
    return true;
}

bool QtAudioSession::setActive() {
    return true;
}

bool QtAudioSession::overrideOutputToSpeaker() {
    return true;
}

} // namespace somvale
