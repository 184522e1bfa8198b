// The whole program's cost of guarding: the real binary on the offscreen platform with the simulated
// camera and the scripted relay, at the 8 s interval. It measures the program's CPU time as a share of
// one core over a window of guarding after the settle minute, against the same window of the same
// program idle (started without -autoStartGuard), and its resident memory early and late in the night.
// Goal: guarding costs under 1 % of one core above idle, and memory does not grow.
//
// The full measurement takes about 15 minutes:
//     bench_whole_program --idle-seconds=60 --guard-seconds=60 --rss-early-minutes=2 --rss-late-minutes=12
// The defaults are a quick run of about 4 minutes (20 s windows, memory at 2 and 3 minutes).

#include "e2e/program_home.h"
#include "e2e/program_run.h"
#include "e2e/scripted_relay.h"
#include "support/fake_notification_server.h"
#include "support/private_dbus.h"
#include "text/l10n.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace somvale;
using namespace somvale::test;

namespace {

struct Durations {
    int idleSeconds = 20;
    int guardSeconds = 20;
    double rssEarlyMinutes = 2;
    double rssLateMinutes = 3;
};
Durations durations;

// Takes "--name=value" arguments of this benchmark out of argv, leaving Google Benchmark's own.
void takeOwnArguments(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const std::string prefix = std::string("--") + name + "=";
            return arg.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
        };
        if (const char* v = value("idle-seconds"))
            durations.idleSeconds = std::atoi(v);
        else if (const char* v = value("guard-seconds"))
            durations.guardSeconds = std::atoi(v);
        else if (const char* v = value("rss-early-minutes"))
            durations.rssEarlyMinutes = std::atof(v);
        else if (const char* v = value("rss-late-minutes"))
            durations.rssLateMinutes = std::atof(v);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

// User plus system CPU time of a process, in seconds (/proc/<pid>/stat fields 14 and 15).
double cpuSeconds(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name may hold blanks: the fields after it start behind the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// Resident memory of a process in MiB (VmRSS of /proc/<pid>/status).
double residentMiB(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The share of one core the process used over `seconds` from now, in percent.
double cpuShareOver(ProgramRun& run, int seconds) {
    const double before = cpuSeconds(run.pid());
    const auto start = std::chrono::steady_clock::now();
    run.waitUntil([] { return false; }, seconds * 1000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (cpuSeconds(run.pid()) - before) / wall;
}

struct Surroundings {
    ProgramHome home;
    PrivateDBus bus;
    std::unique_ptr<FakeNotificationServer> notifications;
    ScriptedRelay relay{"bench-pepper", "bench-token"};
    QProcessEnvironment env;

    bool ready() {
        if (!home.isValid() || !bus.isRunning() || !relay.listen())
            return false;
        home.drawStills(3);
        notifications =
            std::make_unique<FakeNotificationServer>(bus.connect(QStringLiteral("notifications")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("TIRRA_RELAY_BASE"), relay.base().toString());
        return notifications->isRunning();
    }

    bool hasEvent(const QString& kind, const QString& note) const {
        for (const QJsonObject& e : home.events())
            if (e.value(QStringLiteral("kind")).toString() == kind &&
                e.value(QStringLiteral("note")).toString() == note)
                return true;
        return false;
    }
};

void BM_WholeProgramGuarding(benchmark::State& state) {
    const L10n zh(AppLanguage::zh);
    for (auto _ : state) {
        // Idle: the program started without a night, its home screen up.
        double idleShare = 0;
        {
            Surroundings s;
            if (!s.ready()) {
                state.SkipWithError("no private bus or relay");
                return;
            }
            ProgramRun run(s.home, s.env);
            if (!run.start({}) ||
                !run.waitUntil([&] { return s.hasEvent(QStringLiteral("app"), zh.logOpened()); }, 30000)) {
                state.SkipWithError("the program did not start");
                return;
            }
            run.waitUntil([] { return false; }, 5000); // settles into idle
            idleShare = cpuShareOver(run, durations.idleSeconds);
            run.sendSignal(SIGTERM);
            run.waitForExit(10000);
        }

        // Guarding: a night at the 8 s interval, measured after the settle minute.
        Surroundings s;
        if (!s.ready()) {
            state.SkipWithError("no private bus or relay");
            return;
        }
        ProgramRun run(s.home, s.env);
        const auto launched = std::chrono::steady_clock::now();
        const auto minutesSinceLaunch = [&] {
            return std::chrono::duration<double, std::ratio<60>>(std::chrono::steady_clock::now() - launched)
                .count();
        };
        if (!run.start({QStringLiteral("-autoStartGuard")}) ||
            !run.waitUntil([&] { return s.hasEvent(QStringLiteral("lifecycle"), zh.settleDone()); },
                           120000)) {
            state.SkipWithError("the program did not guard through the settle minute");
            return;
        }
        const double guardShare = cpuShareOver(run, durations.guardSeconds);
        run.waitUntil([&] { return minutesSinceLaunch() >= durations.rssEarlyMinutes; }, 24 * 3600 * 1000);
        const double rssEarly = residentMiB(run.pid());
        run.waitUntil([&] { return minutesSinceLaunch() >= durations.rssLateMinutes; }, 24 * 3600 * 1000);
        const double rssLate = residentMiB(run.pid());
        const bool stillRunning = run.isRunning();
        run.sendSignal(SIGTERM);
        run.waitForExit(10000);
        if (!stillRunning) {
            state.SkipWithError("the program ended during the night");
            return;
        }

        state.SetIterationTime(durations.guardSeconds);
        state.counters["idle_cpu_pct"] = idleShare;
        state.counters["guard_cpu_pct"] = guardShare;
        state.counters["guard_over_idle_pct"] = guardShare - idleShare;
        state.counters["rss_early_MiB"] = rssEarly;
        state.counters["rss_late_MiB"] = rssLate;
        state.counters["rss_growth_MiB"] = rssLate - rssEarly;
        state.counters["classify_calls"] = double(s.relay.classifyRequests().size());
    }
}
BENCHMARK(BM_WholeProgramGuarding)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    takeOwnArguments(argc, argv);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
