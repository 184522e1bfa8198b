#include "platform/audio/qt_audio_session.h"

#include "platform/audio/audio_devices.h"
#include "platform/audio/audio_thread.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>

namespace somvale {

bool QtAudioSession::isInputAvailable() const {
    // The GUI thread never waits for the sound server: it reads the last answer.
    if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        return AudioDevices::hasInput();
    return AudioThread::call(AudioThread::answerLimit,
                             [] { return !QMediaDevices::defaultAudioInput().isNull(); })
        .value_or(false);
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
