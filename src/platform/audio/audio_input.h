#pragma once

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

// The microphone: one input with at most one tap. Every call but the tap handler comes from the snore
// queue; the handler may run on any thread.
class AudioInput {
public:
    using TapHandler = std::function<void(const AudioInputBuffer&)>;

    virtual ~AudioInput() = default;

    // Whether the user lets the program record.
    [[nodiscard]] virtual bool isAuthorized() const = 0;
    [[nodiscard]] virtual AudioInputFormat inputFormat() = 0;
    virtual void installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) = 0;
    virtual void removeTap() = 0;
    virtual void prepare() = 0;
    // Starts delivering buffers to the tap; false when the input could not start.
    virtual bool start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
};

} // namespace somvale
