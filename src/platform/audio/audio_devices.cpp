#include "platform/audio/audio_devices.h"

#include "platform/audio/audio_thread.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPromise>
#include <QTimer>

#include <atomic>

namespace somvale::AudioDevices {

namespace {

std::atomic<bool> watching = false;
std::atomic<Inputs> lastInputs = Inputs::unknown;
std::atomic<bool> answered = false;

// Never deleted: the audio thread may still finish it while the process ends.
QPromise<void>& firstAnswerPromise() {
    static QPromise<void>* promise = [] {
        auto* made = new QPromise<void>;
        made->start();
        return made;
    }();
    return *promise;
}

void refresh() {
    AudioThread::post([] {
        lastInputs = QMediaDevices::audioInputs().isEmpty() ? Inputs::absent : Inputs::present;
        if (!answered.exchange(true))
            firstAnswerPromise().finish();
    });
}

} // namespace

void watch() {
    // Made before the first answer can come, so that nobody meets it half made.
    (void)firstAnswerPromise();
    if (watching.exchange(true))
        return;
    refresh();
    AudioThread::post([] {
        // Made on the audio thread, so the engine's change notices arrive there too.
        auto* devices = new QMediaDevices(AudioThread::context());
        QObject::connect(devices, &QMediaDevices::audioOutputsChanged, devices, &refresh);
        QObject::connect(devices, &QMediaDevices::audioInputsChanged, devices, &refresh);
        auto* timer = new QTimer(AudioThread::context());
        QObject::connect(timer, &QTimer::timeout, timer, &refresh);
        timer->start(refreshPeriod);
    });
}

Inputs inputs() {
    watch();
    return lastInputs.load();
}

bool hasInput() {
    return inputs() == Inputs::present;
}

QFuture<void> firstAnswer() {
    watch();
    return firstAnswerPromise().future();
}

} // namespace somvale::AudioDevices
