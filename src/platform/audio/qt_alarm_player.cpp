/*
 * Turns WAV bytes into a sound that plays on the default output. make() checks the file once and
 * gives its format and samples to a QtAlarmSound, which builds a new sink and loop device at each
 * play() and drops them at stop(). Loop count and volume are stored values that take effect at the
 * next play().
 */
#include "platform/audio/qt_alarm_player.h"

#include "platform/audio/alarm_loop_device.h"
#include "platform/audio/wav_file.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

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
        // A failed start shows only in the sink's error or stopped state, so both are asked before
        // play() reports success.
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            stop();
            return false;
        }
        return true;
    }

    void stop() override {
        if (m_sink)
            m_sink->stop();
        // The sink goes first, because it pulls from the device through a bare pointer.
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

} // namespace

std::optional<QtAlarmPlayer::Pcm> QtAlarmPlayer::readWav(const QByteArray& wav) {
    const std::optional<WavFile::Pcm> file = WavFile::read(wav);
    // WavFile::read also accepts 8, 24 and 32-bit files, which would be misread as Int16; the rate
    // limit keeps the cast to int in range.
    if (!file || file->bits != 16 || file->rate > 384000)
        return std::nullopt;
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(file->channels);
    format.setSampleRate(static_cast<int>(file->rate));
    return Pcm{format, file->samples};
}

std::unique_ptr<AlarmSound> QtAlarmPlayer::make(const QByteArray& wav) {
    auto pcm = readWav(wav);
    if (!pcm)
        return nullptr;
    return std::make_unique<QtAlarmSound>(std::move(*pcm));
}

} // namespace somvale
