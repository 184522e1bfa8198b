/*
 * Serves a block of PCM bytes repeatedly through QIODevice's read interface. The offset in the
 * current pass and the count of finished passes are its whole progress; remaining() works out from
 * them what is left, and the size, end and read functions rest on it.
 */
#include "platform/audio/alarm_loop_device.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace somvale {

AlarmLoopDevice::AlarmLoopDevice(QByteArray pcm, int loops, QObject* parent)
    : QIODevice(parent)
    , m_pcm(std::move(pcm))
    , m_loops(loops) {}

qint64 AlarmLoopDevice::remaining() const {
    if (m_pcm.isEmpty())
        return 0;
    if (m_loops < 0)
        return std::numeric_limits<qint64>::max();
    const qint64 repetitionsLeft = qint64(m_loops) + 1 - m_played;
    if (repetitionsLeft <= 0)
        return 0;
    // With 100 bytes, m_loops 2, one pass played and position 30, this is 2 * 100 - 30 = 170.
    return repetitionsLeft * m_pcm.size() - m_position;
}

qint64 AlarmLoopDevice::bytesAvailable() const {
    const qint64 own = remaining();
    const qint64 buffered = QIODevice::bytesAvailable();
    // An endless device has the largest qint64 remaining, so the sum is tested by subtraction
    // before it could overflow.
    return own > std::numeric_limits<qint64>::max() - buffered ? std::numeric_limits<qint64>::max()
                                                               : own + buffered;
}

bool AlarmLoopDevice::atEnd() const {
    return remaining() == 0 && QIODevice::bytesAvailable() == 0;
}

qint64 AlarmLoopDevice::readData(char* data, qint64 maxSize) {
    qint64 written = 0;
    while (written < maxSize && remaining() > 0) {
        // A chunk ends at the block's end at the latest; a longer read goes round again from
        // offset 0.
        const qint64 chunk = std::min(maxSize - written, qint64(m_pcm.size()) - m_position);
        std::memcpy(data + written, m_pcm.constData() + m_position, static_cast<std::size_t>(chunk));
        written += chunk;
        m_position += chunk;
        if (m_position == m_pcm.size()) {
            m_position = 0;
            ++m_played;
        }
    }
    return written == 0 && remaining() == 0 ? -1 : written;
}

qint64 AlarmLoopDevice::writeData(const char*, qint64) {
    return -1;
}

} // namespace somvale
