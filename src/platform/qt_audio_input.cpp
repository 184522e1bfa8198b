/*
 * Captures sound from the default input and hands it to one tap handler as float frames.
 * installTap creates the source without starting it, start opens the stream, and each readyRead
 * then drives readAvailable, which cuts the pending bytes into buffers. A tap has to be installed
 * before start can succeed, and removing it also stops the capture.
 */
#include "qt_audio_input.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace somvale {

QtAudioInput::QtAudioInput() = default;

QtAudioInput::~QtAudioInput() {
    removeTap();
}

bool QtAudioInput::isAuthorized() const {
    return true;
}

AudioInputFormat QtAudioInput::inputFormat() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return {};
    const QAudioFormat preferred = device.preferredFormat();
    return {static_cast<double>(std::max(0, preferred.sampleRate())), std::max(0, preferred.channelCount())};
}

void QtAudioInput::installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) {
    removeTap();
    m_handler = std::move(handler);
    m_format = format;
    m_bufferFrames = std::max<std::int64_t>(1, bufferFrames);
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    // The handler stays stored but there is no source, so start() returns false.
    if (device.isNull())
        return;
    QAudioFormat wanted;
    wanted.setSampleRate(static_cast<int>(format.sampleRate));
    wanted.setChannelCount(static_cast<int>(format.channelCount));
    wanted.setSampleFormat(QAudioFormat::Float);
    m_source = std::make_unique<QAudioSource>(device, wanted);
    // The size is in bytes: 1024 stereo frames take 1024 * 2 * 4 = 8192.
    m_source->setBufferSize(
        static_cast<qsizetype>(m_bufferFrames * format.channelCount * qsizetype(sizeof(float))));
}

void QtAudioInput::removeTap() {
    // Stopped before the reset, because m_device belongs to the source and would dangle.
    stop();
    m_source.reset();
    m_handler = {};
    m_pending.clear();
}

void QtAudioInput::prepare() {}

bool QtAudioInput::start() {
    if (!m_source)
        return false;
    if (isRunning())
        return true;
    // A partial frame left by an earlier run would shift every sample of this one.
    m_pending.clear();
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        m_source->stop();
        m_device = nullptr;
        return false;
    }
    QObject::connect(m_device, &QIODevice::readyRead, m_device, [this] { readAvailable(); });
    return true;
}

void QtAudioInput::stop() {
    if (!m_source)
        return;
    // Cut off first, so that stopping cannot call readAvailable again.
    if (m_device)
        QObject::disconnect(m_device, nullptr, nullptr, nullptr);
    m_source->stop();
    m_device = nullptr;
}

bool QtAudioInput::isRunning() const {
    if (!m_source || !m_device)
        return false;
    const QAudio::State state = m_source->state();
    return state == QAudio::ActiveState || state == QAudio::IdleState;
}

void QtAudioInput::readAvailable() {
    if (!m_device || !m_handler)
        return;
    m_pending += m_device->readAll();
    const QAudioFormat actual = m_source->format();
    const int channels = std::max(1, actual.channelCount());
    const qsizetype frameBytes = actual.bytesPerFrame();
    if (frameBytes <= 0)
        return;
    const bool isFloat = actual.sampleFormat() == QAudioFormat::Float;
    const qsizetype frames = m_pending.size() / frameBytes;
    qsizetype offset = 0;
    for (qsizetype done = 0; done < frames;) {
        // At most m_bufferFrames go out per call: 2500 pending frames with a bound of 1024 arrive
        // as 1024, 1024 and 452.
        const qsizetype chunk = std::min<qsizetype>(frames - done, static_cast<qsizetype>(m_bufferFrames));
        AudioInputBuffer buffer;
        if (isFloat) {
            // Copied out rather than reinterpreted: the bytes carry no float alignment guarantee.
            m_floats.resize(static_cast<std::size_t>(chunk * channels));
            std::memcpy(m_floats.data(), m_pending.constData() + offset, m_floats.size() * sizeof(float));
            buffer.samples = m_floats.data();
        }
        buffer.channelCount = channels;
        buffer.frameLength = chunk;
        buffer.sampleRate = actual.sampleRate();
        // The samples lie in m_floats, which the next chunk overwrites, so a handler must copy
        // what it wants to keep.
        m_handler(buffer);
        done += chunk;
        offset += chunk * frameBytes;
    }
    // Only whole frames are consumed: of 20 bytes at 8 per frame, 16 go and 4 wait for the next
    // read.
    m_pending.remove(0, offset);
}

} // namespace somvale
