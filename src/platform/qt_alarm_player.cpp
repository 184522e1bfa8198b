#include "qt_alarm_player.h"

#include "platform/alarm_loop_device.h"
#include "platform/audio_thread.h"
#include "platform/wav_file.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

namespace somvale {

namespace {

QString sinkErrorText(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("the sound output could not be opened");
    case QAudio::IOError:
        return QStringLiteral("the sound output stopped taking samples");
    case QAudio::UnderrunError:
        return QStringLiteral("the sound output ran out of samples");
    case QAudio::FatalError:
        return QStringLiteral("the sound server failed or went away");
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("the sound output stopped");
}

// The audio thread's side of one sound: the sink and its looping device live and die there.
class SirenOutput final : public QObject {
public:
    SirenOutput(QtAlarmPlayer::Pcm pcm, std::function<void(bool playing, QString reason)> report)
        : m_pcm(std::move(pcm))
        , m_report(std::move(report)) {
        m_retry.setSingleShot(true);
        m_retry.setInterval(QtAlarmPlayer::retryInterval);
        connect(&m_retry, &QTimer::timeout, this, [this] {
            AudioThread::post([self = QPointer<SirenOutput>(this)] {
                if (self)
                    self->start();
            });
        });
    }
    ~SirenOutput() override { release(); }

    void play(float volume, int loops) {
        m_wanted = true;
        m_volume = volume;
        m_loops = loops;
        start();
    }

    void stop() {
        m_wanted = false;
        m_retry.stop();
        release();
    }

private:
    void start() {
        if (!m_wanted)
            return;
        release();
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull()) {
            fail(QStringLiteral("no sound output"));
            return;
        }
        m_sink = std::make_unique<QAudioSink>(output, m_pcm.format);
        m_sink->setVolume(m_volume);
        m_device = std::make_unique<AlarmLoopDevice>(m_pcm.samples, m_loops);
        m_device->open(QIODevice::ReadOnly);
        m_sink->start(m_device.get());
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            fail(sinkErrorText(m_sink->error()));
            return;
        }
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            // Stopped by itself: the server went away or the output broke. A finite loop that has
            // played out goes idle instead, and is left alone.
            if (state == QAudio::StoppedState && m_wanted && m_sink)
                fail(sinkErrorText(m_sink->error()));
        });
        m_report(true, {});
    }

    void fail(const QString& reason) {
        // Not here: this may run inside the sink's own signal.
        QMetaObject::invokeMethod(
            this, [this] { release(); }, Qt::QueuedConnection);
        m_report(false, reason);
        if (m_wanted)
            m_retry.start();
    }

    void release() {
        if (m_sink) {
            m_sink->disconnect(this);
            m_sink->stop();
        }
        m_sink.reset();
        m_device.reset();
    }

    QtAlarmPlayer::Pcm m_pcm;
    std::function<void(bool playing, QString reason)> m_report;
    bool m_wanted = false;
    float m_volume = 1.0f;
    int m_loops = 0;
    QTimer m_retry;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<AlarmLoopDevice> m_device;
};

// The main thread's side: every call posts to the audio thread and returns. Answers come back through
// the main thread's event queue, and a start that gets none in time counts as a failure.
class QtAlarmSound final : public AlarmSound {
public:
    explicit QtAlarmSound(QtAlarmPlayer::Pcm pcm)
        : m_link(std::make_shared<Link>()) {
        m_link->answerTimer.setSingleShot(true);
        m_link->answerTimer.setInterval(QtAlarmPlayer::answerLimit);
        QObject::connect(&m_link->answerTimer, &QTimer::timeout, &m_link->answerTimer, [link = m_link.get()] {
            if (link->failed)
                link->failed(QStringLiteral("the sound server did not answer within %1 s")
                                 .arg(QtAlarmPlayer::answerLimit.count() / 1000));
        });
        // The link is only ever locked, and released, on the main thread.
        auto report = [weak = std::weak_ptr<Link>(m_link)](bool playing, QString reason) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, playing, reason] {
                    const std::shared_ptr<Link> link = weak.lock();
                    if (!link)
                        return;
                    link->answerTimer.stop();
                    if (!playing && link->failed)
                        link->failed(reason);
                },
                Qt::QueuedConnection);
        };
        AudioThread::post([output = m_output, pcm = std::move(pcm), report]() mutable {
            *output = new SirenOutput(std::move(pcm), report);
        });
    }

    ~QtAlarmSound() override {
        stop();
        // The output is released on its own thread, after any start still queued there.
        AudioThread::post([output = m_output] {
            delete *output;
            *output = nullptr;
        });
    }

    void setNumberOfLoops(int loops) override { m_loops = loops; }
    void setVolume(float volume) override { m_volume = volume; }
    void prepareToPlay() override {}

    bool play() override {
        m_link->answerTimer.start();
        AudioThread::post([output = m_output, volume = m_volume, loops = m_loops] {
            if (*output)
                (*output)->play(volume, loops);
        });
        return true;
    }

    void stop() override {
        m_link->answerTimer.stop();
        AudioThread::post([output = m_output] {
            if (*output)
                (*output)->stop();
        });
    }

    void setFailureHandler(std::function<void(const QString& reason)> handler) override {
        m_link->failed = std::move(handler);
    }

private:
    // Main thread only.
    struct Link {
        QTimer answerTimer; // a start with no answer by then failed
        std::function<void(const QString&)> failed;
    };

    std::shared_ptr<Link> m_link;
    // Written and read only on the audio thread.
    std::shared_ptr<SirenOutput*> m_output = std::make_shared<SirenOutput*>(nullptr);
    int m_loops = 0;
    float m_volume = 1.0f;
};

} // namespace

std::optional<QtAlarmPlayer::Pcm> QtAlarmPlayer::readWav(const QByteArray& wav) {
    const std::optional<WavFile::Pcm> file = WavFile::read(wav);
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
