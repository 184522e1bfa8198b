#include "platform/camera/camera_worker.h"

#include "platform/tasks/thread_end.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <mutex>
#include <utility>
#include <vector>

namespace somvale {

CameraWorker::CameraWorker(const QString& name, std::chrono::milliseconds limit)
    : m_limit(limit)
    , m_thread(new QThread)
    , m_context(new QObject) {
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_context, [id = m_threadId] { *id = ThreadEnd::currentId(); }, Qt::QueuedConnection);
}

CameraWorker::~CameraWorker() {
    if (!isStalled()) {
        // Queued after every job already posted, so those still run.
        QMetaObject::invokeMethod(
            m_context, [thread = m_thread] { thread->quit(); }, Qt::QueuedConnection);
        if (m_thread->wait(QDeadlineTimer(m_limit))) {
            delete m_context;
            delete m_thread;
            ThreadEnd::awaitGone(*m_threadId, m_limit);
            return;
        }
        m_shared->stalled = true;
    }
    // Hung in a call that may never return: the thread and its context are left to it, on purpose.
    // Destroying a running QThread would end the program, and waiting would hang the caller. They stay
    // listed, so that the allocation is known rather than lost.
    m_thread->quit();
    static auto* const abandoned = new std::vector<std::pair<QThread*, QObject*>>();
    static std::mutex abandonedMutex;
    std::lock_guard lock(abandonedMutex);
    abandoned->emplace_back(m_thread, m_context);
}

bool CameraWorker::isCurrent() const {
    return QThread::currentThread() == m_thread;
}

void CameraWorker::post(std::function<void()> job) {
    QMetaObject::invokeMethod(
        m_context,
        [shared = m_shared, job = std::move(job)] {
            if (!shared->stalled)
                job();
        },
        Qt::QueuedConnection);
}

} // namespace somvale
