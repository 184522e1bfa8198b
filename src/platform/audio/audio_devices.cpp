#include "platform/audio/audio_devices.h"

#include "platform/audio/audio_thread.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTimer>

#include <atomic>

namespace somvale::AudioDevices {

namespace {

std::atomic<bool> watching = false;
std::atomic<bool> lastInput = false;

void refresh() {
    AudioThread::post([] { lastInput = !QMediaDevices::audioInputs().isEmpty(); });
}

} // namespace

void watch() {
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

bool hasInput() {
    watch();
    return lastInput.load();
}

} // namespace somvale::AudioDevices
