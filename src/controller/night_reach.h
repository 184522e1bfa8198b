#pragma once

#include "cloud/app_secrets.h"
#include "core/interface_enums.h"
#include "platform/desktop/notifier.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace somvale {

class L10n;

// What tonight can notice a mask-off with (judged stills, a listening microphone) and wake the sleeper
// with (a siren that is heard, notifications), and the warnings that follow from it. A warning is
// raised loudly (a notice on the home screen, a critical notification that stays, one critical record)
// when its cause appears, and cleared when its cause goes (notice and notification taken away, one
// record). Every notification of the night is posted through here, so that the night's end and the
// program's end take them all away. GUI thread only.
class NightReach {
public:
    enum class Siren { heard, muted, noOutput };
    // Why stills stopped being judged: a failed round's error (none: the cloud is set aside after
    // failures), or a stall.
    struct Unjudged {
        std::exception_ptr error;
        bool stall = false;
    };
    // What the night has, as the guard sees it now.
    struct Means {
        // Why no still can be judged; none while one can.
        std::optional<AppSecrets::CloudFindings> cloudMissing;
        // Rounds stopped being judged mid-night; none while they are.
        std::optional<Unjudged> unjudged;
        bool microphoneListens = false;
        Siren siren = Siren::heard;
        // The output's volume, 0 to 1.
        float volume = 1.0f;
        bool notificationsReach = false;
    };
    // What the guard does for it.
    struct Effects {
        // Runs a task on its own, on a later event-loop turn.
        std::function<void(const char* what, std::function<QCoro::Task<>()> make)> spawn;
        // One record; `loud` ones also go to the output as critical lines.
        std::function<void(const QString& text, bool loud)> record;
        std::function<AppLanguage()> language;
        // The notice changed.
        std::function<void()> noticeChanged;
    };
    // What the guard's failure alert says: a night that could not start, rounds that keep failing
    // (with the latest error; none: the cloud is set aside after its failures), or a stall.
    struct GuardAlert {
        enum class Cause { interrupted, failing, stalled };
        Cause cause = Cause::failing;
        std::exception_ptr error;
    };

    static inline const QString alarmId = QStringLiteral("mask-off");
    static inline const QString guardFailedId = QStringLiteral("guard-failed");
    static inline const QString nothingDetectsId = QStringLiteral("nothing-detects");
    static inline const QString nothingWakesId = QStringLiteral("nothing-wakes");

    NightReach(Notifier& notifier, Effects effects);

    // A night starts: no warning stands and nothing is reviewed until its means are known; an alert
    // left from an earlier try to start is taken away.
    void beginNight();
    // The night's means as they are now. The first review of a night raises what is missing; later
    // ones raise what goes missing, clear what comes back and record each change of the siren's
    // hearing. Only while a night runs.
    void review(const Means& means);
    // A review once this night's first one is done; nothing before.
    void follow(const Means& means);
    // The means of the latest review of this night; none before its first.
    [[nodiscard]] const std::optional<Means>& reviewed() const { return m_reviewed; }
    // The language changed: the standing warnings' notifications and the guard's alert are posted
    // again in it (each replaces its own), quietly, with no new record.
    void reword();
    // The night ends: every warning goes, and every notification of the night is taken away.
    void endNight();

    // The alarm's notification: posted now, and again whenever a notification server appears while
    // the alarm sounds. A post that fails is recorded once per alarm.
    void alarmRaised(bool unheard);
    // The alarm is over: its notification is taken away.
    void alarmCleared();
    // The guard's failure alert, posted so that it stays until read.
    void alertGuard(GuardAlert alert);
    // A notification server came onto the bus: the sounding alarm's notification and everything still
    // shown are posted to it.
    void serverAppeared();

    // Posts through the notification centre, remembering what is shown; nothing once the program quits.
    // True when the centre accepted it.
    [[nodiscard]] QCoro::Task<bool> post(LocalNotification notification);
    void withdraw(const QString& identifier);
    // The program ends: every notification of the night is taken away, and nothing is posted after.
    // Ends when the centre has answered each withdrawal.
    [[nodiscard]] QCoro::Task<> withdrawAllAtQuit();

    // Every standing warning, worded in `text`'s language, one a line.
    [[nodiscard]] std::optional<QString> notice(const L10n& text) const;

    // The low-volume warning's percent for an output at `volume`; none when it is loud enough.
    [[nodiscard]] static std::optional<std::int64_t> lowVolumePercent(float volume);

private:
    // Why nothing can wake the sleeper: the siren's state, and whether notifications reach.
    struct Wakes {
        Siren siren = Siren::heard;
        bool notifications = false;
        friend bool operator==(const Wakes&, const Wakes&) = default;
    };
    struct Alarm {
        std::uint64_t number = 0;
        bool unheard = false;
        bool failureRecorded = false;
    };
    [[nodiscard]] L10n text() const;
    [[nodiscard]] QString detectsText(const L10n& text) const;
    [[nodiscard]] QString wakesText(const L10n& text) const;
    [[nodiscard]] QString blindText(const L10n& text) const;
    void reviewDetects(const Means& means, const L10n& words, bool& reworded);
    void reviewWakes(const Means& means, const L10n& words, bool& reworded);
    void reviewJudging(const Means& means, const L10n& words);
    void raise(const QString& identifier, const QString& title, const QString& body);
    // A standing warning's notification, posted again in place with its present words.
    void repostDetects(const L10n& words);
    void repostWakes(const L10n& words);
    void repostAlert(const L10n& words);
    [[nodiscard]] static LocalNotification warning(const QString& identifier, const QString& title,
                                                   const QString& body);
    [[nodiscard]] LocalNotification alarmNotification(const L10n& words) const;
    [[nodiscard]] LocalNotification alertNotification(const L10n& words) const;
    // The sounding alarm's notification, posted on a later turn in the present words.
    void spawnAlarmPost();
    [[nodiscard]] QCoro::Task<> postAlarm(LocalNotification notification, std::uint64_t number);
    void clear(const QString& identifier, const QString& line);
    void spawnPost(LocalNotification notification);
    // A post whose refusal changes nothing.
    [[nodiscard]] QCoro::Task<> postDropped(LocalNotification notification);

    Notifier& m_notifier;
    Effects m_effects;
    std::optional<Means> m_reviewed; // this night's means, once looked at
    std::optional<AppSecrets::CloudFindings> m_nothingDetects;
    std::optional<Wakes> m_nothingWakes;
    std::optional<Unjudged> m_blind;
    std::optional<GuardAlert> m_alert; // the guard's alert while it is shown
    std::optional<Alarm> m_alarm;      // while an alarm sounds
    std::uint64_t m_alarms = 0;
    QSet<QString> m_shown; // the night's notifications posted and not taken away
    bool m_quitting = false;
};

} // namespace somvale
