#pragma once

#include <QByteArray>
#include <QIODevice>

namespace somvale {

// A read-only device that serves a block of PCM bytes over and over: without end for -1 loops, else
// loops + 1 times, then it is at its end. The player reads it at its own pace.
class AlarmLoopDevice final : public QIODevice {
    Q_OBJECT
public:
    AlarmLoopDevice(QByteArray pcm, int loops, QObject* parent = nullptr);

    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override;
    [[nodiscard]] bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    [[nodiscard]] qint64 remaining() const;

    QByteArray m_pcm;
    int m_loops = -1;
    qint64 m_position = 0; // within m_pcm
    qint64 m_played = 0;   // whole repetitions finished
};

} // namespace somvale
