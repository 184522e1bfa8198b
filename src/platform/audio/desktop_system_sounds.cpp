/*
 * Turns a sound request into a vibration or a chime computed as 16-bit samples and handed to the
 * AlarmPlayer as WAV data. The first tone builds an AlarmSound that later requests replay; when it
 * is missing or refuses to start, a new one is built and tried once. Failures reported after that
 * only reach the log.
 */
#include "platform/audio/desktop_system_sounds.h"

#include "platform/audio/alarm_player.h"
#include "platform/audio/wav_file.h"
#include "platform/desktop/vibrator.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(logSounds, "somvale.sounds")

struct Note {
    double frequency = 0;
    double seconds = 0;
};
// A rising fifth, about a quarter of a second in all.
constexpr Note notes[] = {{880.0, 0.11}, {1318.5, 0.15}};
constexpr int sampleRate = 48000;
constexpr double fadeSeconds = 0.01;
constexpr double amplitude = 0.5;

} // namespace

DesktopSystemSounds::DesktopSystemSounds(std::unique_ptr<AlarmPlayer> player, Vibrator* vibrator)
    : m_player(std::move(player))
    , m_vibrator(vibrator) {}

DesktopSystemSounds::~DesktopSystemSounds() = default;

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

QByteArray DesktopSystemSounds::alertToneWAV() {
    std::vector<std::int16_t> samples;
    for (const Note& note : notes) {
        const int frames = static_cast<int>(note.seconds * sampleRate);
        const int fadeFrames = std::max(1, static_cast<int>(fadeSeconds * sampleRate));
        for (int i = 0; i < frames; ++i) {
            // Gain climbs from 0 over the first 480 frames (0.01 s at 48000) and is back at 0 on
            // the last: in the 5280-frame first note, frame 240 gets 0.5. Both notes thus meet in
            // silence.
            const double envelope =
                std::min({1.0, double(i) / fadeFrames, double(frames - 1 - i) / fadeFrames});
            const double value =
                amplitude * envelope * std::sin(2.0 * std::numbers::pi * note.frequency * i / sampleRate);
            // The peak is 0.5 * 32767, about 16384, so the narrowing cannot overflow.
            samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767.0)));
        }
    }
    return WavFile::mono16(samples, sampleRate);
}

void DesktopSystemSounds::playAlertTone() {
    // Cleared per request, not per sound, because a reused m_tone keeps its handler.
    m_failureTold = false;
    // A player whose sound thread ended refuses the old sound; a fresh one gets a fresh thread.
    if (m_tone && m_tone->play())
        return;
    // A null result stays in m_tone, so the next request builds again.
    m_tone = makeTone();
    if (!m_tone || !m_tone->play())
        qCWarning(logSounds) << "the alert tone cannot be played";
}

std::unique_ptr<AlarmSound> DesktopSystemSounds::makeTone() {
    std::unique_ptr<AlarmSound> tone = m_player->make(alertToneWAV());
    if (!tone)
        return nullptr;
    tone->setNumberOfLoops(0);
    tone->setVolume(1.0f);
    // Said once a tone: while the server is away the player tries again every few seconds.
    tone->setFailureHandler([this](const QString& reason) {
        if (m_failureTold)
            return;
        m_failureTold = true;
        qCInfo(logSounds).noquote() << "the alert tone waits for the sound server:" << reason;
    });
    return tone;
}

} // namespace somvale
