// The snore listener's cost per second of 48 kHz microphone input, as a real-time factor (seconds of
// sound per second of CPU; the goal is above 500). The listener runs whole: tap handler, snore queue,
// thinning, conversion, window analysis, tracker and snapshot, with the clock moving as the sound
// does so the 200 ms pause after each window applies. The baseline is the same thinning, analysis and
// tracking done inline on one thread, without the tap and the queue.

#include "devices/night_audio.h"
#include "devices/snore_windowing.h"
#include "policies/snore_heuristics.h"
#include "policies/snore_tracker.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSemaphore>

#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

using namespace somvale;

namespace {

constexpr double rate = 48000.0;
constexpr std::size_t bufferFrames = 4096;

// A clock that the benchmark moves with the sound; nothing here waits on timers.
class SoundClock final : public Scheduler {
public:
    [[nodiscard]] Moment now() const override { return Moment::fromMicroseconds(0); }
    [[nodiscard]] std::int64_t uptimeMilliseconds() const override { return m_ms.load(); }
    TimerId schedule(Duration, QObject*, std::function<void()>, bool) override { return 0; }
    void cancel(TimerId) override {}

    void advanceFrames(std::size_t frames) {
        m_frames += frames;
        m_ms.store(static_cast<std::int64_t>(static_cast<double>(m_frames) * 1000.0 / rate));
    }

private:
    std::uint64_t m_frames = 0;
    std::atomic<std::int64_t> m_ms{0};
};

// A microphone that, like the real one, calls its tap on the thread that started it (the snore
// queue). feed() plays a stretch of sound there buffer by buffer: each buffer's turn hands it to the
// tap, whose consumption is queued behind it, and queues the next turn, which first moves the clock on.
// So every buffer is consumed at its own time, and the feeding costs one post per buffer as a real
// audio thread's hand-over does.
class BenchInput final : public AudioInput {
public:
    explicit BenchInput(SoundClock& clock)
        : m_clock(clock) {}
    ~BenchInput() override { delete m_context; }

    [[nodiscard]] bool isAuthorized() const override { return true; }
    [[nodiscard]] AudioInputFormat inputFormat() override { return {rate, 1}; }
    void installTap(std::int64_t, AudioInputFormat, TapHandler handler) override {
        m_handler = std::move(handler);
    }
    void removeTap() override { m_handler = {}; }
    void prepare() override {}
    bool start() override {
        if (!m_context)
            m_context = new QObject; // on the snore queue's thread
        return m_running = true;
    }
    void stop() override { m_running = false; }
    [[nodiscard]] bool isRunning() const override { return m_running; }

    // Plays `frames` frames of `samples` from `at` (wrapping) and blocks until all are consumed.
    void feed(const std::vector<float>& samples, std::size_t& at, std::size_t frames) {
        QSemaphore done;
        turn(samples, at, frames, 0, done);
        done.acquire();
    }

private:
    void turn(const std::vector<float>& samples, std::size_t& at, std::size_t frames, std::size_t last,
              QSemaphore& done) {
        QMetaObject::invokeMethod(
            m_context,
            [this, &samples, &at, frames, last, &done] {
                m_clock.advanceFrames(last);
                if (frames == 0) {
                    done.release(); // queued behind the last buffer's consumption
                    return;
                }
                const std::size_t n = std::min(bufferFrames, frames);
                if (at + n > samples.size())
                    at = 0;
                m_handler(AudioInputBuffer{samples.data() + at, 1, static_cast<std::int64_t>(n), rate});
                at += n;
                turn(samples, at, frames - n, n, done);
            },
            Qt::QueuedConnection);
    }

    SoundClock& m_clock;
    TapHandler m_handler;
    bool m_running = false;
    QObject* m_context = nullptr;
};

class QuietSession final : public AudioSession {
public:
    [[nodiscard]] bool isInputAvailable() const override { return true; }
    bool setCategory(Category, bool) override { return true; }
    bool setActive() override { return true; }
    bool overrideOutputToSpeaker() override { return true; }
};

class NoPlayer final : public AlarmPlayer {
public:
    std::unique_ptr<AlarmSound> make(const QByteArray&) override { return nullptr; }
};

class NoVolume final : public VolumeProbe {
public:
    std::optional<float> outputVolume() override { return std::nullopt; }
};

// Ten seconds of a low hum with a slow swell: mostly snore-like windows, some too quiet.
std::vector<float> sound() {
    std::vector<float> out(static_cast<std::size_t>(rate) * 10);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        out[i] = static_cast<float>(0.06 * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.25 * t)) *
                                    std::sin(2 * std::numbers::pi * 110 * t));
    }
    return out;
}

void BM_SnorePath(benchmark::State& state) {
    SoundClock clock;
    auto input = std::make_unique<BenchInput>(clock);
    BenchInput* mic = input.get();
    NightAudio::Backends backends;
    backends.scheduler = &clock;
    backends.input = std::move(input);
    backends.session = std::make_unique<QuietSession>();
    backends.player = std::make_unique<NoPlayer>();
    backends.vibrator = std::make_unique<NoVibrator>();
    backends.volume = std::make_unique<NoVolume>();
    NightAudio audio(std::move(backends));
    QCoro::waitFor(audio.startSnore());

    const std::vector<float> samples = sound();
    std::size_t at = 0;
    std::int64_t windowsSeen = 0;
    for (auto _ : state) {
        mic->feed(samples, at, static_cast<std::size_t>(rate)); // one second of sound
        windowsSeen = audio.snapshot().windows;
    }
    if (windowsSeen == 0)
        state.SkipWithError("no window was analysed");
    state.counters["realTimeFactor"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    QCoro::waitFor(audio.stopSnore());
}
BENCHMARK(BM_SnorePath)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_SnorePathInlineBaseline(benchmark::State& state) {
    SnoreWindowing windowing;
    SnoreTracker tracker;
    std::int64_t pauseUntilMs = 0;
    std::int64_t nowMs = 0;
    std::uint64_t frames = 0;
    const std::vector<float> samples = sound();
    std::size_t at = 0;
    const double step = SnoreWindowing::step(rate);
    for (auto _ : state) {
        for (std::size_t done = 0; done < static_cast<std::size_t>(rate);) {
            const std::size_t n = std::min(bufferFrames, static_cast<std::size_t>(rate) - done);
            if (at + n > samples.size())
                at = 0;
            const std::vector<float> copy(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                          samples.begin() + static_cast<std::ptrdiff_t>(at + n));
            if (nowMs >= pauseUntilMs && windowing.feed(copy, step)) {
                const SnoreFeatures features = SnoreHeuristics::analyze(windowing.window());
                tracker.onWindow(features.snoreLike, nowMs);
                benchmark::DoNotOptimize(features);
                windowing.clearWindow();
                pauseUntilMs = nowMs + NightAudio::pauseAfterWindowMs;
            }
            frames += n;
            nowMs = static_cast<std::int64_t>(static_cast<double>(frames) * 1000.0 / rate);
            at += n;
            done += n;
        }
    }
    benchmark::DoNotOptimize(tracker.windowCount());
    state.counters["realTimeFactor"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SnorePathInlineBaseline)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace

// The listener resumes its callers through this thread's events.
SOMVALE_BENCHMARK_MAIN(QCoreApplication)
