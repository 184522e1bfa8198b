#pragma once

#include "platform/audio/system_sounds.h"

#include <QByteArray>

#include <memory>

namespace somvale {

class AlarmPlayer;
class AlarmSound;
class Vibrator;

// The alert tone is a short chime made in memory and played once by the given player (the siren's
// kind: straight to the sound server, so that it finds a server that started late or restarted);
// the call never waits, even for a server that does not answer. A tone asked for while an earlier one
// has not played yet replaces it. The vibration goes to the given vibrator (a desktop has none:
// nothing happens). GUI thread only.
class DesktopSystemSounds final : public SystemSounds {
public:
    explicit DesktopSystemSounds(std::unique_ptr<AlarmPlayer> player, Vibrator* vibrator = nullptr);
    ~DesktopSystemSounds() override;
    DesktopSystemSounds(const DesktopSystemSounds&) = delete;
    DesktopSystemSounds& operator=(const DesktopSystemSounds&) = delete;

    void play(SystemSound sound) override;

    // The alert tone as a mono 16-bit WAV file: two short notes, faded in and out so that they do not
    // click.
    [[nodiscard]] static QByteArray alertToneWAV();

private:
    void playAlertTone();
    [[nodiscard]] std::unique_ptr<AlarmSound> makeTone();

    std::unique_ptr<AlarmPlayer> m_player;
    Vibrator* m_vibrator;
    std::unique_ptr<AlarmSound> m_tone; // made at the first tone; goes before its player
    bool m_failureTold = false;         // since the last tone asked for
};

} // namespace somvale
