#include "platform/audio/desktop_system_sounds.h"

#include "platform/audio/audio_thread.h"
#include "platform/desktop/vibrator.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(logSounds, "somvale.sounds")

struct Note {
    double frequency = 0;
    double seconds = 0;
};
// A rising fifth, about a quarter of a second in all.
constexpr Note notes[] = {{880.0, 0.11}, {1318.5, 0.15}};
constexpr double fadeSeconds = 0.01;
constexpr double amplitude = 0.5;

} // namespace

DesktopSystemSounds::DesktopSystemSounds(Vibrator* vibrator, QObject* parent)
    : QObject(parent)
    , m_vibrator(vibrator) {}

void DesktopSystemSounds::play(SystemSound sound) {
    switch (sound) {
    case SystemSound::alertTone:
        playAlertTone();
        return;
    case SystemSound::vibrate:
        if (m_vibrator)
            m_vibrator->vibrate();
        return;
    }
}

QByteArray DesktopSystemSounds::alertTone(const QAudioFormat& format) {
    const int rate = format.sampleRate();
    const int channels = format.channelCount();
    const bool float32 = format.sampleFormat() == QAudioFormat::Float;
    if (rate <= 0 || channels <= 0 || (!float32 && format.sampleFormat() != QAudioFormat::Int16))
        return {};
    const int sampleBytes = float32 ? 4 : 2;
    QByteArray out;
    for (const Note& note : notes) {
        const int frames = static_cast<int>(note.seconds * rate);
        const int fadeFrames = std::max(1, static_cast<int>(fadeSeconds * rate));
        const qsizetype start = out.size();
        out.resize(start + qsizetype(frames) * channels * sampleBytes);
        char* data = out.data() + start;
        for (int i = 0; i < frames; ++i) {
            const double envelope =
                std::min({1.0, double(i) / fadeFrames, double(frames - 1 - i) / fadeFrames});
            const double value =
                amplitude * envelope * std::sin(2.0 * std::numbers::pi * note.frequency * i / rate);
            for (int c = 0; c < channels; ++c) {
                if (float32) {
                    const float sample = static_cast<float>(value);
                    std::memcpy(data, &sample, 4);
                } else {
                    const auto sample = static_cast<qint16>(std::lround(value * 32767.0));
                    std::memcpy(data, &sample, 2);
                }
                data += sampleBytes;
            }
        }
    }
    return out;
}

void DesktopSystemSounds::playAlertTone() {
    AudioThread::post(&playAlertToneOnAudioThread);
}

void DesktopSystemSounds::playAlertToneOnAudioThread() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        qCDebug(logSounds) << "no audio output for the alert tone";
        return;
    }
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    const QByteArray samples = alertTone(format);
    if (samples.isEmpty()) {
        qCDebug(logSounds) << "the audio output's format has no alert tone" << format;
        return;
    }
    auto* sink = new QAudioSink(device, format, AudioThread::context());
    auto* buffer = new QBuffer(sink);
    buffer->setData(samples);
    buffer->open(QIODevice::ReadOnly);
    // Idle: everything was played (or the device stopped); the sink is dropped either way.
    connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) {
            sink->stop();
            sink->deleteLater();
        }
    });
    sink->start(buffer);
}

} // namespace somvale
