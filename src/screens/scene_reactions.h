#pragma once

#include "controller/guard_surface.h"
#include "core/cancel_token.h"
#include "platform/desktop/app_lifecycle.h"
#include "platform/tasks/scheduler.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace somvale {

// How the home screen drives the controller from the app's life and the launch argument:
// - the phase reaction: when the home screen is first shown and after every phase change, unless the
//   program was launched with "-autoStartGuard" or a night runs, it asks for the aim preview;
// - the auto-start task: with "-autoStartGuard", 1.2 s after the home screen is shown it stops a
//   running night (then waits 0.6 s), switches to rear mode, sets the torch to 2 % and on, waits
//   0.4 s and starts a night unless one already runs;
// - the lifecycle reaction: background leaves the foreground and then tells the lifecycle that this
//   work is done (a desktop holds its sleep back until then); active resumes a guarding loop and,
//   outside a night, asks for the aim preview; inactive does nothing. When the background ended a
//   night (a desktop's sleep), coming back starts a new one as the launch did under "-autoStartGuard",
//   and is noted either way (a record of the new night, or a notification that the night ended).
// Every reaction runs on a later event-loop turn, never inside the signal that caused it, and stops
// when this object is gone after any wait. At most one aim-preview request is in flight: a request
// made meanwhile runs once after it, so two triggers never race two camera starts.
class SceneReactions : public QObject {
    Q_OBJECT

public:
    SceneReactions(GuardSurface& surface, AppLifecycle& lifecycle, Scheduler& scheduler,
                   QStringList arguments, QObject* parent = nullptr);
    ~SceneReactions() override;

    // The home screen is shown: starts the phase reaction and the auto-start task (once).
    void homeShown();
    [[nodiscard]] bool autoStart() const { return m_autoStart; }

private:
    void phaseChanged();
    void lifecycleChanged(LifecyclePhase newPhase);
    void cameBackAfterNightEnded();
    void requestAimPreview();
    static QCoro::Task<> runPreviewRequests(QPointer<SceneReactions> self);
    static QCoro::Task<> runAutoStart(QPointer<SceneReactions> self);
    static QCoro::Task<> runLeaveForeground(QPointer<SceneReactions> self);
    [[nodiscard]] bool guarding() const;

    QPointer<GuardSurface> m_surface;
    QPointer<AppLifecycle> m_lifecycle;
    Scheduler& m_scheduler;
    const bool m_autoStart;
    bool m_shown = false;
    bool m_previewInFlight = false;
    bool m_previewAgain = false;
    // The last background found a night running (guarding, or an alarm on) and ended it.
    bool m_backgroundEndedNight = false;
    std::uint64_t m_phaseRun = 0;
    // Cancels the auto-start task's sleeps when this object goes.
    CancelToken m_cancel;
};

} // namespace somvale
