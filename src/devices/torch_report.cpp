#include "torch_report.h"

#include <cstdio>

namespace somvale {

QString torchLevelStatus(float level)
{
    const float percent = level * 100.0f;
    // snprintf, not QString::asprintf: Qt's "%.0f" rounds halves away from zero.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", static_cast<double>(percent));
    return TorchTexts::levelPrefix.toString() + QString::fromLatin1(digits) + QLatin1Char('%');
}

} // namespace somvale
