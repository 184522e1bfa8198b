#include "cjk_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace somvale {

bool useCjkFallbackFont() {
    // fonts-wqy-microhei is what bootstrap installs; the Noto families serve where a system has them.
    static const QStringList families = {QStringLiteral("WenQuanYi Micro Hei"),
                                         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                         QStringLiteral("Droid Sans Fallback")};
    for (const QString& family : families) {
        if (!QFontDatabase::hasFamily(family))
            continue;
        QFont font = QGuiApplication::font();
        QStringList chosen = font.families();
        if (chosen.isEmpty())
            chosen.append(font.family());
        chosen.append(family);
        font.setFamilies(chosen);
        QGuiApplication::setFont(font);
        return true;
    }
    return false;
}

} // namespace somvale
