#pragma once

#include "platform/audio/system_sounds.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

namespace somvale {

class Vibrator;

// The alert tone is a short chime generated in memory and played through QAudioSink on the default
// output, each play on its own sink made on the audio thread and dropped when it has finished; the
// call never waits, even for a sound server that does not answer. The
// vibration goes to the given vibrator (a desktop has none: nothing happens). GUI thread only.
class DesktopSystemSounds final : public QObject, public SystemSounds {
    Q_OBJECT
public:
    explicit DesktopSystemSounds(Vibrator* vibrator = nullptr, QObject* parent = nullptr);

    void play(SystemSound sound) override;

    // The alert tone's samples in `format` (16-bit integer or 32-bit float, any channel count; other
    // formats give nothing): two short notes, faded in and out so that they do not click.
    [[nodiscard]] static QByteArray alertTone(const QAudioFormat& format);

private:
    void playAlertTone();
    static void playAlertToneOnAudioThread();

    Vibrator* m_vibrator;
};

} // namespace somvale
