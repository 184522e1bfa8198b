#include "program_end.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <unistd.h>

namespace somvale {

namespace {

ProgramEnd* current = nullptr; // the GUI thread's, set and cleared there
// Looked up once: the lookup itself logs, and a message handler that logs only reaches Qt's fallback.
xcb_connection_t* display = nullptr;
std::atomic<QtMessageHandler> previous{nullptr};
std::atomic<bool> ending{false};

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

xcb_connection_t* displayConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

ProgramEnd::ProgramEnd(std::function<void()> recordDisplayGone, std::function<void()> finish)
    : m_recordDisplayGone(std::move(recordDisplayGone))
    , m_finish(std::move(finish)) {
    display = displayConnection();
    current = this;
    previous = qInstallMessageHandler(&ProgramEnd::onMessage);
}

ProgramEnd::~ProgramEnd() {
    qInstallMessageHandler(previous);
    current = nullptr;
    display = nullptr;
}

void ProgramEnd::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (const QtMessageHandler handler = previous.load())
        handler(type, context, message);
    // Only the GUI thread reads `current`. The end's own records are messages too: they pass through
    // (Qt hands a message logged inside a handler straight to stderr).
    ProgramEnd* end = onGuiThread() ? current : nullptr;
    if (!end || ending || !display || xcb_connection_has_error(display) == 0)
        return;
    ending = true;
    end->m_recordDisplayGone();
    end->m_finish();
    ::_exit(displayGoneStatus);
}

} // namespace somvale
