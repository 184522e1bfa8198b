#pragma once

#include "controller/guard_surface.h"
#include "platform/desktop/app_lifecycle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace somvale {

// The home screen's aim-preview requests: when the home screen is first shown, after every phase
// change and on becoming active, unless a night runs, it asks for the aim preview. Under
// "-autoStartGuard" it never does: the night starts by itself (the controller's NightLifecycle), and
// a preview would only take the camera that the start is about to use.
// Every request runs on a later event-loop turn, never inside the signal that caused it. At most one is
// in flight: a request made meanwhile runs once after it, so two triggers never race two camera starts.
class SceneReactions : public QObject {
    Q_OBJECT

public:
    // `autoStart`: the program was launched with "-autoStartGuard".
    SceneReactions(GuardSurface& surface, AppLifecycle& lifecycle, bool autoStart, QObject* parent = nullptr);

    // The home screen is shown: starts the phase reaction (once).
    void homeShown();
    [[nodiscard]] bool autoStart() const { return m_autoStart; }

private:
    void phaseChanged();
    void requestAimPreview();
    static QCoro::Task<> runPreviewRequests(QPointer<SceneReactions> self);
    [[nodiscard]] bool guarding() const;

    QPointer<GuardSurface> m_surface;
    const bool m_autoStart;
    bool m_shown = false;
    bool m_previewInFlight = false;
    bool m_previewAgain = false;
    std::uint64_t m_phaseRun = 0;
};

} // namespace somvale
