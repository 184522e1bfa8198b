#include "platform/audio/audio_thread.h"

#include "platform/tasks/thread_end.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <mutex>

namespace somvale::AudioThread {

namespace {

struct Worker {
    QThread* thread = nullptr;
    QObject* context = nullptr;
    std::atomic<pid_t> threadId{0};
};

std::mutex workerMutex;
Worker* worker = nullptr; // never deleted: a thread stuck in the sound server may outlive main()
// Set when the thread did not end within the limit it was given.
std::atomic<bool> stuck = false;

void finishAtExit() {
    (void)finish(std::chrono::milliseconds(1000));
}

Worker& running() {
    std::lock_guard lock(workerMutex);
    if (!worker) {
        worker = new Worker{new QThread, new QObject, {}};
        worker->thread->setObjectName(QStringLiteral("somvale-audio"));
        worker->context->moveToThread(worker->thread);
        worker->thread->start();
        QMetaObject::invokeMethod(
            worker->context, [id = &worker->threadId] { *id = ThreadEnd::currentId(); }, Qt::QueuedConnection);
        if (QCoreApplication::instance())
            qAddPostRoutine(&finishAtExit);
    }
    return *worker;
}

} // namespace

QObject* context() {
    return running().context;
}

bool isCurrent() {
    std::lock_guard lock(workerMutex);
    return worker && QThread::currentThread() == worker->thread;
}

void post(std::function<void()> job) {
    QMetaObject::invokeMethod(context(), std::move(job), Qt::QueuedConnection);
}

bool finish(std::chrono::milliseconds limit) {
    Worker* ending = nullptr;
    {
        std::lock_guard lock(workerMutex);
        ending = worker;
    }
    if (!ending)
        return true;
    // Queued after the jobs already posted, so the objects they made are released on their thread.
    QMetaObject::invokeMethod(
        ending->context,
        [context = ending->context, thread = ending->thread] {
            // Timers and watchers made here are stopped here, where they live.
            qDeleteAll(context->children());
            thread->quit();
        },
        Qt::QueuedConnection);
    if (!ending->thread->wait(QDeadlineTimer(limit))) {
        stuck = true;
        return false;
    }
    stuck = false;
    ThreadEnd::awaitGone(ending->threadId, limit);
    std::lock_guard lock(workerMutex);
    delete ending->context;
    delete ending->thread;
    delete ending;
    worker = nullptr;
    return true;
}

bool leftBehind() {
    return stuck.load();
}

} // namespace somvale::AudioThread
