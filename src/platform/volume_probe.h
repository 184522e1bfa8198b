#pragma once

#include <QByteArray>

#include <optional>

namespace somvale {

// The system's media output volume, 0 to 1, or nothing when it cannot be known.
class VolumeProbe {
public:
    virtual ~VolumeProbe() = default;
    [[nodiscard]] virtual std::optional<float> outputVolume() = 0;
};

// Reads the default PulseAudio sink's volume with `pactl`, when that program exists. Waits at most a
// short moment for it, since the caller is the GUI thread.
class PulseVolumeProbe final : public VolumeProbe {
public:
    [[nodiscard]] std::optional<float> outputVolume() override;

    // The loudest channel of `pactl get-sink-volume` output as 0 to 1 (above 100 % counts as 1).
    [[nodiscard]] static std::optional<float> parseSinkVolume(const QByteArray& output);
};

} // namespace somvale
