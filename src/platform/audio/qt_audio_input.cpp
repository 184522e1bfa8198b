/*
 * Captures the default microphone and hands its samples to the tap handler in blocks of at most
 * bufferFrames frames. Work on the source runs in lambdas on the audio thread, and each holds its
 * own shared_ptr to Source, so one that outlasts the caller's wait still has its object.
 * installTap() builds the QAudioSource, start() opens it and connects readyRead to
 * readAvailable(), and that cuts the bytes into blocks. start() fails until a tap has been
 * installed with a device present.
 */
#include "platform/audio/qt_audio_input.h"

#include "platform/audio/audio_thread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <vector>

namespace somvale {

struct QtAudioInput::Source {
    std::unique_ptr<QAudioSource> source;
    QIODevice* device = nullptr; // owned by `source` while it runs
    TapHandler handler;
    std::int64_t bufferFrames = 0;
    QByteArray pending; // bytes of an incomplete frame, kept for the next read
    // Reused from block to block: a buffer's samples point in here, so they hold only until the
    // next block is copied.
    std::vector<float> floats;

    // Stops first, so that device is disconnected and cleared before the source that owns it is
    // destroyed.
    void remove() {
        stop();
        source.reset();
        handler = {};
        pending.clear();
    }

    bool start() {
        if (!source)
            return false;
        // A second start leaves the running source and its pending bytes alone.
        if (running())
            return true;
        // Part of a frame left from an earlier run would shift every sample of the new stream.
        pending.clear();
        device = source->start();
        if (!device || source->error() != QAudio::NoError) {
            source->stop();
            device = nullptr;
            return false;
        }
        QObject::connect(device, &QIODevice::readyRead, device, [this] { readAvailable(); });
        return true;
    }

    void stop() {
        if (!source)
            return;
        // Disconnected while the device still exists; stopping the source may end its life.
        if (device)
            QObject::disconnect(device, nullptr, nullptr, nullptr);
        source->stop();
        device = nullptr;
    }

    [[nodiscard]] bool running() const {
        if (!source || !device)
            return false;
        const QAudio::State state = source->state();
        // Idle counts as running: the source is still open, though no data is moving.
        return state == QAudio::ActiveState || state == QAudio::IdleState;
    }

    void readAvailable() {
        if (!device || !handler)
            return;
        pending += device->readAll();
        const QAudioFormat actual = source->format();
        const int channels = std::max(1, actual.channelCount());
        const qsizetype frameBytes = actual.bytesPerFrame();
        // An invalid format has no frame size, and the division below needs one.
        if (frameBytes <= 0)
            return;
        const bool isFloat = actual.sampleFormat() == QAudioFormat::Float;
        // Only whole frames are handed on. With two float channels a frame is 8 bytes: 20 pending
        // bytes make 2 frames, and the last 4 bytes wait for the next read.
        const qsizetype frames = pending.size() / frameBytes;
        qsizetype offset = 0;
        for (qsizetype done = 0; done < frames;) {
            // With bufferFrames at 1024, 2500 frames go out as 1024, 1024 and 452. installTap()
            // keeps bufferFrames at 1 or more, without which this loop would not advance.
            const qsizetype chunk = std::min<qsizetype>(frames - done, static_cast<qsizetype>(bufferFrames));
            AudioInputBuffer buffer;
            if (isFloat) {
                // Copied out rather than reinterpreted: the bytes carry no float alignment guarantee.
                floats.resize(static_cast<std::size_t>(chunk * channels));
                std::memcpy(floats.data(), pending.constData() + offset, floats.size() * sizeof(float));
                buffer.samples = floats.data();
            }
            buffer.channelCount = channels;
            buffer.frameLength = chunk;
            buffer.sampleRate = actual.sampleRate();
            handler(buffer);
            done += chunk;
            offset += chunk * frameBytes;
        }
        pending.remove(0, offset);
    }
};

QtAudioInput::QtAudioInput()
    : m_source(std::make_shared<Source>()) {}

// The moved pointer keeps Source alive until remove() has run, and the destructor does not wait
// for that.
QtAudioInput::~QtAudioInput() {
    // Released on the audio thread, whenever it gets there.
    AudioThread::post([source = std::move(m_source)] { source->remove(); });
}

bool QtAudioInput::isAuthorized() const {
    return true;
}

// No device and no answer in time look the same to the caller: a default AudioInputFormat.
AudioInputFormat QtAudioInput::inputFormat() {
    return AudioThread::call(AudioThread::answerLimit,
                             [] {
                                 const QAudioDevice device = QMediaDevices::defaultAudioInput();
                                 if (device.isNull())
                                     return AudioInputFormat{};
                                 const QAudioFormat preferred = device.preferredFormat();
                                 return AudioInputFormat{
                                     static_cast<double>(std::max(0, preferred.sampleRate())),
                                     std::max(0, preferred.channelCount())};
                             })
        .value_or(AudioInputFormat{});
}

void QtAudioInput::installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) {
    (void)AudioThread::call(AudioThread::answerLimit, [source = m_source, bufferFrames, format,
                                                       handler = std::move(handler)]() mutable {
        source->remove();
        source->handler = std::move(handler);
        source->bufferFrames = std::max<std::int64_t>(1, bufferFrames);
        // Without a device the handler stays stored but there is no source, so start() returns
        // false.
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return;
        QAudioFormat wanted;
        wanted.setSampleRate(static_cast<int>(format.sampleRate));
        wanted.setChannelCount(static_cast<int>(format.channelCount));
        wanted.setSampleFormat(QAudioFormat::Float);
        source->source = std::make_unique<QAudioSource>(device, wanted);
        // The size is in bytes: 1024 frames of 2 channels ask for 1024 * 2 * 4 = 8192.
        source->source->setBufferSize(
            static_cast<qsizetype>(source->bufferFrames * format.channelCount * qsizetype(sizeof(float))));
    });
}

void QtAudioInput::removeTap() {
    (void)AudioThread::call(AudioThread::answerLimit, [source = m_source] { source->remove(); });
}

void QtAudioInput::prepare() {}

// False also when the audio thread gives no answer within the limit.
bool QtAudioInput::start() {
    return AudioThread::call(AudioThread::answerLimit, [source = m_source] { return source->start(); })
        .value_or(false);
}

void QtAudioInput::stop() {
    (void)AudioThread::call(AudioThread::answerLimit, [source = m_source] { source->stop(); });
}

bool QtAudioInput::isRunning() const {
    return AudioThread::call(AudioThread::answerLimit, [source = m_source] { return source->running(); })
        .value_or(false);
}

} // namespace somvale
