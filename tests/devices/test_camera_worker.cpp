#include "platform/camera/camera_worker.h"

#include "support/slow_thread_end.h"
#include "support/test_registry.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace somvale;
using namespace std::chrono_literals;

// The bounded thread of the Qt camera backend, with jobs that really hang. The limit is real time (the
// waits happen on a service's queue, below any scheduler), kept short here.
class TestCameraWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callsAnswerOnTheWorker()
    {
        CameraWorker worker(QStringLiteral("test.camera"), 2000ms);
        QThread* ranOn = nullptr;
        QCOMPARE(worker.call([&] {
            ranOn = QThread::currentThread();
            // A call made on the worker itself runs at once instead of waiting for itself.
            return worker.call([] { return 7; });
        }),
                 7);
        QVERIFY(ranOn != QThread::currentThread());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 worker.call([]() -> int { throw std::runtime_error("camera error"); }));
        QVERIFY(!worker.isStalled()); // a job's own failure is no hang
    }

    // A worker that ends in time is gone to the last step of its thread's teardown when its
    // destructor returns: nothing at the program's exit meets the thread half ended.
    void endsWithItsThread()
    {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        {
            CameraWorker worker(QStringLiteral("test.camera"), 2000ms);
            worker.post([ended] { test::slowThreadEnd(ended); });
        }
        QVERIFY(ended->load());
    }

    void hangingCallStallsTheWorker()
    {
        auto release = std::make_shared<QSemaphore>();
        auto ranAfter = std::make_shared<std::atomic<int>>(0);
        {
            CameraWorker worker(QStringLiteral("test.camera"), 50ms);
            QVERIFY_THROWS_EXCEPTION(CameraStalled, worker.call([release] { release->acquire(); }));
            QVERIFY(worker.isStalled());
            // From now on calls give up at once, and queued work is dropped.
            QVERIFY_THROWS_EXCEPTION(CameraStalled, worker.call([ranAfter] { return ++*ranAfter; }));
            worker.post([ranAfter] { ++*ranAfter; });
            // Destroying it does not wait for the hung thread.
        }
        // A fresh worker serves again.
        CameraWorker fresh(QStringLiteral("test.camera"), 2000ms);
        QCOMPARE(fresh.call([] { return 3; }), 3);

        // When the hung job returns at last, nothing queued behind it runs.
        release->release();
        QTest::qWait(50);
        QCOMPARE(ranAfter->load(), 0);
    }
};

SOMVALE_TEST(TestCameraWorker)
#include "test_camera_worker.moc"
