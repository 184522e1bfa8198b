#include "controller/device_service_adapters.h"
#include "controller_task.h"
#include "policies/aim_analyzer.h"
#include "support/test_registry.h"

#include <QTest>

#include <atomic>

using namespace somvale;
using namespace somvale::test;

namespace {

// Counts the analyses instead of running the platform's detectors.
class CountingAnalyzer final : public AimAnalyzer {
public:
    mutable std::atomic<int> runs{0};
    AimDetections analyze(const QImage&) const override {
        ++runs;
        return {};
    }
};

} // namespace

// The adapters of the landed services keep the services' promise: the caller resumes through its own
// event queue.
class TestServiceAdapters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aimScanResumesThroughTheEventQueue() {
        auto analyzer = std::make_shared<CountingAnalyzer>();
        AimScannerService scanner(analyzer);
        QImage black(64, 48, QImage::Format_RGB32);
        black.fill(Qt::black);
        auto scan = startTask(scanner.scan(black));
        QVERIFY(!scan->done);
        QVERIFY(QTest::qWaitFor([&] { return scan->done; }, 5000));
        QVERIFY(scan->value.has_value());
        QVERIFY(!scan->value->verdict.valid);
        QCOMPARE(scan->value->verdict.reason, AimReason::black);
        QCOMPARE(scan->value->signature.size(), 16);
    }
};

SOMVALE_TEST(TestServiceAdapters)
#include "test_service_adapters.moc"
