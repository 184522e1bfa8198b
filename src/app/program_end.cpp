#include "program_end.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace somvale {

namespace {

std::atomic<ProgramEnd*> armed{nullptr};

bool displayConnectionBroken() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

} // namespace

ProgramEnd::ProgramEnd(std::function<void()> recordDisplayGone, std::function<void()> finish)
    : m_recordDisplayGone(std::move(recordDisplayGone))
    , m_finish(std::move(finish)) {
    // Exit handlers cannot be taken back: one for the process, which does nothing while disarmed.
    static const bool registered = ::on_exit(&ProgramEnd::onExit, nullptr) == 0;
    if (registered)
        armed = this;
}

ProgramEnd::~ProgramEnd() {
    ProgramEnd* self = this;
    armed.compare_exchange_strong(self, nullptr);
}

void ProgramEnd::onExit(int, void*) {
    ProgramEnd* end = armed.exchange(nullptr);
    // The controller lives on the GUI thread: an exit from elsewhere, or for another reason, goes on.
    if (!end || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread() ||
        !displayConnectionBroken())
        return;
    end->m_recordDisplayGone();
    end->m_finish();
    ::_exit(displayGoneStatus);
}

} // namespace somvale
