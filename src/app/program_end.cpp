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
std::atomic<QtMessageHandler> previous{nullptr};
std::atomic<bool> ending{false};

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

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
    current = this;
    previous = qInstallMessageHandler(&ProgramEnd::onMessage);
}

ProgramEnd::~ProgramEnd() {
    qInstallMessageHandler(previous);
    current = nullptr;
}

void ProgramEnd::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (const QtMessageHandler handler = previous.load())
        handler(type, context, message);
    // Only the GUI thread reads `current`. The end's own records are messages too: they pass through.
    ProgramEnd* end = onGuiThread() ? current : nullptr;
    if (!end || ending || !displayConnectionBroken())
        return;
    ending = true;
    end->m_recordDisplayGone();
    end->m_finish();
    ::_exit(displayGoneStatus);
}

} // namespace somvale
