#pragma once

#include "cloud/app_secrets.h"
#include "core/interface_enums.h"
#include "platform/desktop/notifier.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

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
    // What the night has, as the guard sees it now.
    struct Means {
        // Why no still can be judged; none while one can.
        std::optional<AppSecrets::CloudFindings> cloudMissing;
        bool microphoneListens = false;
        Siren siren = Siren::heard;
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

    static inline const QString alarmId = QStringLiteral("mask-off");
    static inline const QString guardFailedId = QStringLiteral("guard-failed");
    static inline const QString nothingDetectsId = QStringLiteral("nothing-detects");
    static inline const QString nothingWakesId = QStringLiteral("nothing-wakes");

    NightReach(Notifier& notifier, Effects effects);

    // A night starts: no warning stands and nothing is reviewed until its means are known; an alert
    // left from an earlier try to start is taken away.
    void beginNight();
    // The night's means as they are now. The first review of a night raises what is missing; later
    // ones raise what goes missing and clear what comes back. Only while a night runs.
    void review(const Means& means);
    // A review once this night's first one is done; nothing before.
    void follow(const Means& means);
    // Rounds stopped being judged: a failed round's error (none: the cloud is set aside after
    // failures), or a stall. Once until stillsJudged().
    void stillsUnjudged(std::exception_ptr error, bool stall);
    void stillsJudged();
    [[nodiscard]] bool blind() const { return m_blind.has_value(); }
    // The language changed: the standing warnings' notifications are posted again in it (each replaces
    // its own), quietly, with no new record.
    void reword();
    // The night ends: every warning goes, and every notification of the night is taken away.
    void endNight();

    // Posts through the notification centre, remembering what is shown; nothing once the program quits.
    [[nodiscard]] QCoro::Task<> post(LocalNotification notification);
    void withdraw(const QString& identifier);
    // The program ends: every notification of the night is taken away, and nothing is posted after.
    // Ends when the centre has answered each withdrawal.
    [[nodiscard]] QCoro::Task<> withdrawAllAtQuit();

    // Every standing warning, worded in `text`'s language, one a line.
    [[nodiscard]] std::optional<QString> notice(const L10n& text) const;
    [[nodiscard]] bool nothingDetects() const { return m_nothingDetects.has_value(); }
    [[nodiscard]] bool nothingWakes() const { return m_nothingWakes.has_value(); }

private:
    struct Blind {
        std::exception_ptr error;
        bool stall = false;
    };
    [[nodiscard]] L10n text() const;
    [[nodiscard]] QString detectsText(const L10n& text) const;
    [[nodiscard]] QString wakesText(const L10n& text) const;
    [[nodiscard]] QString blindText(const L10n& text) const;
    void raise(const QString& identifier, const QString& title, const QString& body);
    // A standing warning's notification, posted again in place with its present words.
    void repostDetects(const L10n& words);
    void repostWakes(const L10n& words);
    [[nodiscard]] static LocalNotification warning(const QString& identifier, const QString& title,
                                                   const QString& body);
    void clear(const QString& identifier, const QString& line);
    void spawnPost(LocalNotification notification);

    Notifier& m_notifier;
    Effects m_effects;
    bool m_reviewed = false; // this night's means have been looked at
    std::optional<AppSecrets::CloudFindings> m_nothingDetects;
    std::optional<Siren> m_nothingWakes; // the siren's state while nothing can wake
    std::optional<Blind> m_blind;
    QSet<QString> m_shown; // the night's notifications posted and not taken away
    bool m_quitting = false;
};

} // namespace somvale
