#pragma once

#include "controller/guard_surface.h"
#include "core/cancel_token.h"
#include "platform/desktop/app_lifecycle.h"
#include "platform/tasks/scheduler.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <array>
#include <chrono>
#include <functional>

namespace somvale {

// What the program's life does to the night, with no screen involved:
// - the launch argument "-autoStartGuard": 1.2 s after launched() it stops a running night (then
//   waits 0.6 s), switches to rear mode, sets the torch to 2 % and on, waits 0.4 s and starts a night
//   unless one already runs;
// - background (the machine going to sleep): the night is left (recorded and told), the records
//   asked for so far are awaited, at most until the sleep's delay limit, and only then is the
//   lifecycle told that this work is done (a desktop holds its sleep back until then);
// - active: a guarding loop resumes; when the background ended a night, the sleeper is told, and under
//   "-autoStartGuard" a new night starts as at launch.
// Under "-autoStartGuard" an automatic start that leaves no night running is tried again after 2, 5,
// 10 and 30 s, then every 60 s, each try recorded once, until a night runs, the user stops, or the
// machine sleeps (a wake then starts over).
// Every reaction runs on a later event-loop turn, never inside the signal that caused it, and stops
// when this object is gone after any wait.
class NightLifecycle : public QObject {
    Q_OBJECT

public:
    struct Setup {
        // "-autoStartGuard" was among the launch arguments.
        bool autoStart = false;
        // Runs `job` once every record asked for before it is written (the records' own queue).
        std::function<void(std::function<void()> job)> afterRecords = [](std::function<void()> job) { job(); };
        // Records a guard line: session log, output and event file.
        std::function<void(const QString& line)> record = [](const QString&) {};
        // How long the sleep waits for the program at most (logind's InhibitDelayMaxSec, 5 s by default).
        Scheduler::Duration sleepDelayLimit{5000};
    };

    static constexpr std::array<Scheduler::Duration, 4> firstRetryDelays{
        Scheduler::Duration{2000}, Scheduler::Duration{5000}, Scheduler::Duration{10000},
        Scheduler::Duration{30000}};
    static constexpr Scheduler::Duration laterRetryDelay{60000};

    NightLifecycle(GuardSurface& surface, AppLifecycle& lifecycle, Scheduler& scheduler, Setup setup,
                   QObject* parent = nullptr);
    ~NightLifecycle() override;

    // The wait before the try after `failedTries` automatic starts that left no night.
    [[nodiscard]] static Scheduler::Duration retryDelay(int failedTries);

    // The program is up: under "-autoStartGuard" the night starts by itself (once).
    void launched();
    [[nodiscard]] bool autoStart() const { return m_setup.autoStart; }

private:
    void lifecycleChanged(LifecyclePhase newPhase);
    void phaseChanged();
    void beginAutoStart();
    void cancelAutoStart();
    [[nodiscard]] bool guarding() const;
    static QCoro::Task<> runAutoStart(QPointer<NightLifecycle> self, CancelToken cancel);
    static QCoro::Task<> runRetries(QPointer<NightLifecycle> self, CancelToken cancel);
    static QCoro::Task<> runLeaveForeground(QPointer<NightLifecycle> self);
    // True when every record asked for so far was written within `limit`.
    [[nodiscard]] QCoro::Task<bool> recordsWrittenWithin(Scheduler::Duration limit);

    QPointer<GuardSurface> m_surface;
    QPointer<AppLifecycle> m_lifecycle;
    Scheduler& m_scheduler;
    const Setup m_setup;
    GuardPhase m_shownPhase; // the phase as last seen, to tell a change
    bool m_launched = false;
    // The last background found a night running (guarding, or an alarm on) and ended it.
    bool m_backgroundEndedNight = false;
    // Under "-autoStartGuard": a night is wanted and none runs yet.
    bool m_nightWanted = false;
    // The automatic start's own stop of a night it replaces is not the user's.
    bool m_ownStop = false;
    // Cancels the running automatic start and its retries.
    CancelToken m_run;
    // Cancels every wait when this object goes.
    CancelToken m_gone;
};

} // namespace somvale
