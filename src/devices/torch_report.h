#pragma once

#include <QString>

#include <optional>

namespace somvale {

// The result of every torch operation. Torch problems are never thrown: they come back here, with a
// short status and, when something went wrong, an explanation. The texts are fixed Chinese texts.
struct TorchReport {
    TorchReport() = default;
    TorchReport(bool isOn, float level, bool supportsLevel, QString status,
                std::optional<QString> error = std::nullopt)
        : isOn(isOn)
        , level(level)
        , supportsLevel(supportsLevel)
        , status(std::move(status))
        , error(std::move(error))
    {
    }

    bool isOn = false;
    // The level the report speaks of (see each service's table for which one).
    float level = 0.0f;
    // Whether the torch took a level; in an off report, whether the camera supports torch mode on.
    bool supportsLevel = false;
    QString status;
    std::optional<QString> error;
};

// "手电筒 N%", N being level × 100 computed in float and rounded as C's "%.0f" does (halves to even:
// a level of 0.025 reads 2%).
[[nodiscard]] QString torchLevelStatus(float level);

} // namespace somvale
