#include "qt_alarm_player.h"

#include "platform/alarm_loop_device.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QtEndian>

namespace somvale {

namespace {

class QtAlarmSound final : public AlarmSound {
public:
    explicit QtAlarmSound(QtAlarmPlayer::Pcm pcm)
        : m_pcm(std::move(pcm)) {}
    ~QtAlarmSound() override { stop(); }

    void setNumberOfLoops(int loops) override { m_loops = loops; }
    void setVolume(float volume) override { m_volume = volume; }
    void prepareToPlay() override {}

    bool play() override {
        stop();
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return false;
        m_sink = std::make_unique<QAudioSink>(output, m_pcm.format);
        m_sink->setVolume(m_volume);
        m_device = std::make_unique<AlarmLoopDevice>(m_pcm.samples, m_loops);
        m_device->open(QIODevice::ReadOnly);
        m_sink->start(m_device.get());
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            stop();
            return false;
        }
        return true;
    }

    void stop() override {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_device.reset();
    }

private:
    QtAlarmPlayer::Pcm m_pcm;
    int m_loops = 0;
    float m_volume = 1.0f;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<AlarmLoopDevice> m_device;
};

quint32 read32(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint16 read16(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

} // namespace

std::optional<QtAlarmPlayer::Pcm> QtAlarmPlayer::readWav(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const qint64 size = read32(wav, at + 4);
        const qsizetype body = at + 8;
        if (size > wav.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            if (size < 16 || read16(wav, body) != 1 || read16(wav, body + 14) != 16)
                return std::nullopt;
            const int channels = read16(wav, body + 2);
            const quint32 rate = read32(wav, body + 4);
            if (channels < 1 || rate < 1 || rate > 384000)
                return std::nullopt;
            QAudioFormat f;
            f.setSampleFormat(QAudioFormat::Int16);
            f.setChannelCount(channels);
            f.setSampleRate(static_cast<int>(rate));
            format = f;
        } else if (id == "data") {
            if (!format || size == 0 || size % format->bytesPerFrame() != 0)
                return std::nullopt;
            return Pcm{*format, wav.mid(body, static_cast<qsizetype>(size))};
        }
        at = body + static_cast<qsizetype>(size) + (size % 2); // chunks are padded to even sizes
    }
    return std::nullopt;
}

std::unique_ptr<AlarmSound> QtAlarmPlayer::make(const QByteArray& wav) {
    auto pcm = readWav(wav);
    if (!pcm)
        return nullptr;
    return std::make_unique<QtAlarmSound>(std::move(*pcm));
}

} // namespace somvale
