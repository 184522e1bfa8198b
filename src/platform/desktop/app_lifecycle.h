#pragma once

#include <QObject>

namespace somvale {

// The application's state as the guard sees it. Inactive is a short interruption (neither foreground
// nor background); background means the guard cannot watch.
enum class LifecyclePhase { active, inactive, background };

// The controller may rely on: phase() is always current on the GUI thread, and phaseChanged fires once
// per real change (never for the initial value, never with old == new), on the GUI thread.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycle(QObject* parent = nullptr)
        : QObject(parent) {}

    [[nodiscard]] virtual LifecyclePhase phase() const = 0;
    // Active only.
    [[nodiscard]] bool isForeground() const { return phase() == LifecyclePhase::active; }
    // Background only: an inactive application is neither foreground nor background.
    [[nodiscard]] bool isBackground() const { return phase() == LifecyclePhase::background; }

    // The program has done what it does on going to the background (the night's end recorded and
    // told). A platform that holds the background back for that work lets it go on now.
    void finishedBackgroundWork() { Q_EMIT backgroundWorkFinished(); }

Q_SIGNALS:
    void phaseChanged(somvale::LifecyclePhase oldPhase, somvale::LifecyclePhase newPhase);
    void backgroundWorkFinished();
};

} // namespace somvale
