#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace somvale {

// The format the microphone delivers: its rate and channel count (0 when there is no usable input).
struct AudioInputFormat {
    double sampleRate = 0.0;
    std::int64_t channelCount = 0;
};

// One buffer handed to the tap. `samples` points at `frameLength` frames of `channelCount` interleaved
// 32-bit float samples, or is null when the input did not deliver float samples. Valid only during
// the handler's call.
struct AudioInputBuffer {
    const float* samples = nullptr;
    std::int64_t channelCount = 0;
    std::int64_t frameLength = 0;
    double sampleRate = 0.0;
};

// What an input says by itself once started: its recording went (the server dropped the stream or
// never let it start; it does not come back by itself), or it records.
enum class AudioInputEvent { lost, recording };

// The microphone: one input with at most one tap. Every call but the handlers comes from the snore
// queue; the handlers may run on any thread.
class AudioInput {
public:
    using TapHandler = std::function<void(const AudioInputBuffer&)>;
    using EventHandler = std::function<void(AudioInputEvent event, const QString& reason)>;

    virtual ~AudioInput() = default;

    // Whether the user lets the program record.
    [[nodiscard]] virtual bool isAuthorized() const = 0;
    [[nodiscard]] virtual AudioInputFormat inputFormat() = 0;
    virtual void installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) = 0;
    virtual void removeTap() = 0;
    virtual void prepare() = 0;
    // Starts delivering buffers to the tap; false when the input could not start. An input whose
    // recording starts later reports `recording`, or `lost` when it cannot, through the event handler.
    virtual bool start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    // The handler may be called on any thread until this returns with another one; an input that
    // never loses its recording by itself reports nothing. After a start that succeeded, an input with
    // a handler reports `recording` once it records.
    virtual void setEventHandler(EventHandler handler) { (void)handler; }
};

} // namespace somvale
