#include "json_number.h"

#include "core/saturating.h"

#include <QMetaType>
#include <QVariant>

namespace somvale::JsonNumber {

std::optional<std::int64_t> integer(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers that fit in 64 bits as integers; going through a double would lose digits.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    return saturatingInt64(value.toDouble());
}

std::optional<std::int64_t> parseDecimal(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t result = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Accumulate toward the sign so that the most negative value stays representable.
        if (__builtin_mul_overflow(result, 10, &result))
            return std::nullopt;
        if (negative ? __builtin_sub_overflow(result, digit, &result)
                     : __builtin_add_overflow(result, digit, &result))
            return std::nullopt;
    }
    return result;
}

} // namespace somvale::JsonNumber
