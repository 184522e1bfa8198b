/*
 * Requests the aim preview from two triggers, the lifecycle turning active and a phase change, and
 * checks the conditions again when the deferred call runs. Both meet in requestAimPreview(), which
 * starts the coroutine or, while one is running, just leaves a mark for it to go round again.
 */
#include "scene_reactions.h"

#include "platform/tasks/later.h"

namespace somvale {

SceneReactions::SceneReactions(GuardSurface& surface, AppLifecycle& lifecycle, bool autoStart, QObject* parent)
    : QObject(parent)
    , m_surface(&surface)
    , m_autoStart(autoStart) {
    connect(&lifecycle, &AppLifecycle::phaseChanged, this, [this](LifecyclePhase, LifecyclePhase newPhase) {
        if (newPhase != LifecyclePhase::active)
            return;
        QPointer<SceneReactions> self(this);
        later(this, [self] {
            if (self && !self->m_autoStart && !self->guarding())
                self->requestAimPreview();
        });
    });
}

bool SceneReactions::guarding() const {
    return m_surface && m_surface->phase() == GuardPhase::guarding;
}

void SceneReactions::homeShown() {
    if (m_shown || !m_surface)
        return;
    // Keeps a second call from connecting phaseChanged twice.
    m_shown = true;
    connect(m_surface, &GuardSurface::phaseChanged, this, &SceneReactions::phaseChanged);
    phaseChanged();
}

void SceneReactions::phaseChanged() {
    // Only the newest run acts: one that a later phase change overtook before it ran does nothing.
    const std::uint64_t run = ++m_phaseRun;
    // For example, homeShown() makes run 1 and a phase change before the next turn makes run 2:
    // the first deferred call finds 1 != 2 and stops, the second asks.
    QPointer<SceneReactions> self(this);
    later(this, [self, run] {
        if (!self || run != self->m_phaseRun || self->m_autoStart || self->guarding())
            return;
        self->requestAimPreview();
    });
}

void SceneReactions::requestAimPreview() {
    if (m_previewInFlight) {
        m_previewAgain = true;
        return;
    }
    m_previewInFlight = true;
    runPreviewRequests(QPointer<SceneReactions>(this));
}

QCoro::Task<> SceneReactions::runPreviewRequests(QPointer<SceneReactions> self) {
    while (self && self->m_surface) {
        // Cleared before the await, so a mark set during it survives to the check below; three
        // requests in that time still give one repeat.
        self->m_previewAgain = false;
        try {
            auto open = self->m_surface->openAimPreviewIfAllowedAsync();
            co_await open;
        } catch (...) {
            qWarning("aim preview request failed");
        }
        // A request made while this one ran is answered once more; the controller re-checks the phase.
        if (!self || !self->m_previewAgain || self->guarding())
            break;
    }
    // While this is set, requestAimPreview() starts nothing, so every way out of the loop must
    // pass here.
    if (self)
        self->m_previewInFlight = false;
}

} // namespace somvale
