/*
 * Runs posted jobs one at a time in a worker thread's event loop; destruction lets the queued ones
 * finish before the thread is stopped.
 */
#include "platform/tasks/serial_queue.h"

#include "platform/tasks/thread_end.h"

namespace somvale {

SerialQueue::SerialQueue(const QString& name) : m_thread(new QThread), m_context(new QObject)
{
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    m_thread->start();
    post([id = &m_threadId] { *id = ThreadEnd::currentId(); });
}

SerialQueue::~SerialQueue()
{
    // Queued after every job already posted, so those still run.
    QMetaObject::invokeMethod(m_context, [thread = m_thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    // Deleted only after the wait: until then a job could still be running through it.
    delete m_context;
    delete m_thread;
    ThreadEnd::awaitGone(m_threadId, std::chrono::seconds(2));
}

void SerialQueue::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

} // namespace somvale
