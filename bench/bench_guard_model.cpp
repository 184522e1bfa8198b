// A virtual 8-hour night of the guard controller at the 8 s interval (3,600 rounds) over fake devices
// and a fake relay, with the real rules, aim scan, records and catalogue in a temporary folder. It is
// paired with the same image and file work done by direct calls in a plain loop: re-encoding, the aim
// scan, the round's three event lines and the archive save. Reported: CPU time per round of both and
// their ratio, the resident memory after warm-up and at the end of the night, and the preference
// writes of the launch and per round (goal: at most one per round).

#include "bench_main.h"
#include "support/counting_preferences.h"

#include "cloud/image_encode.h"
#include "controller/aim_scan_service.h"
#include "controller/camera_service.h"
#include "controller/cloud_classifiers.h"
#include "controller/event_record_writer.h"
#include "controller/guard_dependencies.h"
#include "controller/guard_model.h"
#include "controller/system_log.h"
#include "platform/files/info_dictionary.h"
#include "platform/files/preferences.h"
#include "policies/aim_scanner.h"
#include "records/archive_payload.h"
#include "records/frame_archive.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_call_queue.h"
#include "support/fake_guard_devices.h"
#include "support/fake_idle_inhibitor.h"
#include "support/fake_notifier.h"
#include "support/fake_permissions.h"
#include "support/fake_scheduler.h"
#include "support/fake_screen_brightness.h"
#include "support/fake_settings_opener.h"
#include "support/fake_system_sounds.h"
#include "support/test_jpeg.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <unistd.h>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

namespace {

// 3,600 rounds of 8 s are 28,800 s, the eight hours of virtual time. The controller's timed loop
// makes one clock step fewer, which is why its figures are divided by nightRounds - 1.
constexpr int nightRounds = 3600;
// The first memory sample waits for 100 clock steps (800 virtual seconds), so that caches and
// buffers filled early do not count as growth over the night.
constexpr int warmUpRounds = 100;

// CPU time of the whole process, summed over its threads. Time spent waiting, for example for a
// disk sync, is not in it, so both sides are compared by work done and not by disk speed.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The kernel gives statm in pages, with the resident count as the second field: 25,600 pages of
// 4,096 bytes make 100 MiB. A result of 0 means that the figure could not be read.
double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return static_cast<double>(fields[1].toLongLong()) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           1048576.0;
}

// A textured 1280 x 720 still, as a camera would hand it over.
QByteArray bedsideStill() {
    QImage image(1280, 720, QImage::Format_RGB32);
    // The fixed seed gives the same grain on every run, so the encoded size and the scan's work
    // stay comparable between runs.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The base runs from 60 at the left edge to 179 at the right. With at most 39 of grain
            // the red channel peaks at 218, so no channel overflows its byte.
            const int base = 60 + (x * 120) / image.width();
            const int grain = static_cast<int>(random.bounded(40));
            line[x] = qRgb(base + grain, base / 2 + grain, 40 + grain);
        }
    }
    return jpegBytes(image, 85);
}

// Devices that keep nothing per call (the test fakes record every call, which would grow the night).
class BenchCamera final : public CameraService {
public:
    explicit BenchCamera(QByteArray still)
        : m_still(std::move(still)) {}
    void setSessionHandler(SessionNotes::Handler) override {}
    QCoro::Task<TorchReport> start(CameraPosition, bool, float) override { return report(); }
    QCoro::Task<TorchReport> setTorch(bool, float) override { return report(); }
    // Every round gets the same still that the bare loop uses, so both sides encode and scan equal
    // pixels.
    QCoro::Task<QByteArray> takeJPEG() override {
        FakeCallQueue::Call<QByteArray> call(
            m_queue, QStringLiteral("takeJPEG"), [this] { return FakeOutcome<QByteArray>(m_still); },
            [] { return FakeOutcome<QByteArray>::failure(CaptureError::stopped()); });
        co_return co_await call;
    }
    QCoro::Task<> stop() override {
        FakeCallQueue::Call<FakeNothing> call(
            m_queue, QStringLiteral("stop"), [] { return FakeOutcome<FakeNothing>(FakeNothing{}); },
            [] { return FakeOutcome<FakeNothing>(FakeNothing{}); });
        co_await call;
    }
    // Without a sink there is no preview, and no video frames add to the measured cost.
    [[nodiscard]] QVideoSink* previewSink() const override { return nullptr; }

private:
    // Shared by start and setTorch. The requested position, state and level are ignored, and the
    // answer is the same "off" report each time.
    QCoro::Task<TorchReport> report() {
        FakeCallQueue::Call<TorchReport> call(
            m_queue, QStringLiteral("torch"),
            [] { return FakeOutcome<TorchReport>(FakeCameraService::offReport()); },
            [] { return FakeOutcome<TorchReport>(FakeCameraService::offReport()); });
        co_return co_await call;
    }
    QByteArray m_still;
    FakeCallQueue m_queue;
};

// The real aim check, run in place and resumed through the event queue, so both sides pay for it on
// the same thread.
class InlineAimScan final : public AimScanService {
public:
    QCoro::Task<AimScan> scan(QImage image) override {
        FakeCallQueue::Call<AimScan> call(
            m_queue, QStringLiteral("scan"),
            [image] { return FakeOutcome<AimScan>(AimScanner::evaluate(image)); },
            [] { return FakeOutcome<AimScan>(AimScan{}); });
        co_return co_await call;
    }

private:
    FakeCallQueue m_queue;
};

// Answers each call with the same confident MASK_ON vote, so the night stays on the path of an
// ordinary classified round.
class BenchRelay final : public RelayClassifier {
public:
    QCoro::Task<CloudClassification> classify(QByteArray, QString, QString, CancelToken) override {
        FakeCallQueue::Call<CloudClassification> call(
            m_queue, QStringLiteral("classify"),
            [this] {
                // The relay reports its quota with every answer, one more classification used.
                ++m_used;
                // Used and remaining always add up to the limit of 1,000,000. After 3,600 answers
                // 996,400 would still remain, so the quota cannot run out during the night.
                return FakeOutcome<CloudClassification>(
                    CloudClassification(FrameVote::maskOn, 0.85, u"MASK_ON"_qs, 900, 3,
                                        GatewayQuota{m_used, 1000000, 1000000 - m_used, QString()}));
            },
            [] { return FakeOutcome<CloudClassification>(CloudClassification()); });
        co_return co_await call;
    }

private:
    FakeCallQueue m_queue;
    std::int64_t m_used = 0;
};

class UnusedDirect final : public DirectClassifier {
public:
    QCoro::Task<CloudClassification> classify(QByteArray, QString, QUrl, CancelToken) override {
        co_return CloudClassification();
    }
};

// Drops every line, so that writing to a system log does not weigh on the controller's side.
class QuietSystemLog final : public SystemLog {
public:
    void info(const QString&) override {}
    void detail(const QString&) override {}
    void critical(const QString&) override {}
};

// The environment keeps the clock's address, also in its copies, so the scheduler must outlive
// every user of it. Record times follow the virtual clock, and UTC keeps day boundaries
// independent of the machine's time zone.
RecordsEnvironment recordsIn(const QString& base, const FakeScheduler& clock) {
    RecordsEnvironment env;
    env.baseFolder = [base] { return std::optional<QString>(base); };
    const FakeScheduler* time = &clock;
    env.now = [time] { return time->now(); };
    env.timeZone = [] { return QTimeZone::utc(); };
    return env;
}

// The image and file work of one classified round, done directly.
void bareRound(const QByteArray& still, EventRecordWriter& events, const RecordsEnvironment& env, Moment at) {
    const std::optional<QByteArray> payload = ImageEncode::jpegForCloud(still);
    // The scan reads the re-encoded upload image, not the full still, and the same bytes go to the
    // archive below.
    const AimScan scan = AimScanner::evaluate(QImage::fromData(*payload));
    benchmark::DoNotOptimize(scan);
    for (const QString& note : {QStringLiteral("usage prompt=900 completion=3"),
                                QStringLiteral("telemetry kind=round prompt=900 completion=3"),
                                QStringLiteral("12:00:00.000  面罩正常  判定0ms  拍到判定0ms  整轮0ms")}) {
        EventFields fields;
        fields.kind = QStringLiteral("cycle");
        fields.note = note;
        fields.vote = QStringLiteral("MASK_ON");
        events.write(fields);
    }
    ArchivePayload archived;
    archived.capturedAt = at;
    archived.result = QStringLiteral("面罩正常");
    archived.vote = QStringLiteral("MASK_ON");
    archived.fillMode = QStringLiteral("FRONT_SCREEN");
    archived.reason = QStringLiteral("云端：戴着面罩");
    archived.jpeg = *payload;
    FrameArchive::save(archived, env);
}

// Runs the bare night first and the controller's night second, each with its own folder, clock and
// preferences, so that neither finds files or state left by the other.
void BM_GuardNight(benchmark::State& state) {
    const QByteArray still = bedsideStill();
    for (auto _ : state) {
        // The bare work, round by round.
        double bareSeconds = 0;
        {
            QTemporaryDir folder;
            FakeScheduler clock;
            MemoryPreferences preferences;
            const RecordsEnvironment env = recordsIn(folder.path(), clock);
            EventRecordWriter events(preferences, env, [] { return EventContext(); });
            const double begin = processCpuSeconds();
            for (int round = 0; round < nightRounds; ++round) {
                bareRound(still, events, env, clock.now());
                clock.advance(8s);
            }
            bareSeconds = processCpuSeconds() - begin;
        }

        // The controller's night.
        QTemporaryDir folder;
        FakeScheduler clock;
        test::CountingPreferences preferences;
        FakeAppLifecycle lifecycle;
        BenchCamera camera(still);
        FakeTorchTester torch;
        FakeNightAudio audio;
        InlineAimScan aim;
        BenchRelay relay;
        UnusedDirect direct;
        MapInfoDictionary info;
        info.set(QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral("https://relay.bench.invalid"));
        FakeNotifier notifier;
        FakeSystemSounds sounds;
        FakeIdleInhibitor idle;
        FakeScreenBrightness brightness;
        FakePermissions permissions;
        FakeSettingsOpener opener;
        QuietSystemLog systemLog;
        // The dependencies hold plain addresses of the fakes above. The model therefore lives in
        // an inner block and is destroyed while they all still exist.
        GuardDependencies deps;
        deps.scheduler = &clock;
        deps.preferences = &preferences;
        deps.lifecycle = &lifecycle;
        deps.camera = &camera;
        deps.rearTorch = &torch;
        deps.nightAudio = &audio;
        deps.aimScanner = &aim;
        deps.relay = &relay;
        deps.direct = &direct;
        deps.info = &info;
        deps.records = recordsIn(folder.path(), clock);
        deps.notifier = &notifier;
        deps.sounds = &sounds;
        deps.idleInhibitor = &idle;
        deps.brightness = &brightness;
        deps.permissions = &permissions;
        deps.settingsOpener = &opener;
        deps.systemLog = &systemLog;
        double controllerSeconds = 0;
        double warmMiB = 0;
        double endMiB = 0;
        int published = 0;
        int launchWrites = 0;
        int nightWrites = 0;
        {
            GuardModel model(deps);
            // Read right after construction, so this counts only the writes made by building the
            // model. Writes during the start fall into neither figure.
            launchWrites = preferences.writes;
            // Connected before the start, so that a readout from the first round is counted too.
            QObject::connect(&model, &GuardSurface::lastReadoutChanged, [&published] { ++published; });
            auto start = model.startAsync();
            // The fakes answer through the event queue, and each resumed step may queue another.
            // Repeated draining lets the start settle before the counters and the CPU clock are
            // read.
            for (int i = 0; i < 50; ++i)
                FakeScheduler::drainEvents();
            const int writesBefore = preferences.writes;
            const double begin = processCpuSeconds();
            for (int round = 1; round < nightRounds; ++round) {
                clock.advance(8s);
                if (round == warmUpRounds)
                    warmMiB = residentMiB();
            }
            controllerSeconds = processCpuSeconds() - begin;
            nightWrites = preferences.writes - writesBefore;
            // Sampled before the stop, while the model still holds whatever it gathered during the
            // night.
            endMiB = residentMiB();
            // Both tasks are declared after the model and so are destroyed before it. The drains
            // let the stop run on while the model is alive.
            auto stop = model.stopAsync();
            for (int i = 0; i < 50; ++i)
                FakeScheduler::drainEvents();
        }
        FakeScheduler::drainEvents();
        // A controller that stalls would look cheap, so a night with fewer than 3,599 published
        // readouts is reported as an error.
        if (published < nightRounds - 1)
            state.SkipWithError("the night published fewer rounds than it ran");

        state.counters["rounds"] = published;
        // Each write is a whole-file write with a sync on the GUI thread: at most one per round.
        state.counters["preference_writes_launch"] = launchWrites;
        state.counters["preference_writes_per_round"] = double(nightWrites) / (nightRounds - 1);
        state.counters["bare_us_per_round"] = bareSeconds / nightRounds * 1e6;
        state.counters["controller_us_per_round"] = controllerSeconds / (nightRounds - 1) * 1e6;
        // Compares the means per round, because the two loops differ by one round.
        state.counters["ratio"] = (controllerSeconds / (nightRounds - 1)) / (bareSeconds / nightRounds);
        state.counters["rss_warm_MiB"] = warmMiB;
        state.counters["rss_end_MiB"] = endMiB;
        // Growth from 120.0 to 120.5 MiB shows as 512 KiB. The value is negative when the process
        // gives memory back.
        state.counters["rss_growth_KiB"] = (endMiB - warmMiB) * 1024.0;
    }
}

} // namespace

// One iteration is already a whole night on both sides. The benchmark's own time therefore covers
// the bare loop as well, and the counters are what tell the two apart.
BENCHMARK(BM_GuardNight)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();

SOMVALE_BENCHMARK_MAIN(QGuiApplication)
