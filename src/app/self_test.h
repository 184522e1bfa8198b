#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

class QQmlApplicationEngine;
class QQuickWindow;

namespace somvale {

class GuardSurface;
class Scheduler;

// `--self-test`: the program loads every page in both languages, in the dark and the white look, with
// the real controller, and fails on any QML warning or error. It runs sealed off from the user's
// session: fresh config and data folders, a simulated camera serving one drawn still, the relay off,
// no language-model key, and neither the session bus nor the sound server of the user.
class SelfTest {
public:
    static constexpr char argument[] = "--self-test";

    // Call before anything reads the environment (before the application object): points every
    // folder, bus and device of the program at the self-test's own.
    SelfTest();
    ~SelfTest();
    [[nodiscard]] bool sealed() const { return m_sealed; }

    // From here on every QML warning or error counts as a failure. Call before the QML is loaded.
    void watchQmlMessages(QQmlApplicationEngine& engine);

    // Visits every page in both languages and both looks; true when nothing went wrong.
    [[nodiscard]] QCoro::Task<bool> run(QObject* root, GuardSurface* surface, Scheduler* scheduler);

private:
    QCoro::Task<> visitPages(QObject* root, QQuickWindow* window, GuardSurface* surface,
                                 Scheduler* scheduler, QString look);
    void fail(const QString& why);

    QTemporaryDir m_folder;
    bool m_sealed = false;
    QStringList m_failures;
};

} // namespace somvale
