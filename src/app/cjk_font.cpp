#include "cjk_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace somvale {

bool useCjkFallbackFont() {
    // Noto Sans CJK (fonts-noto-cjk, what bootstrap installs) first: it has a regular and a bold face,
    // so headings and labels draw heavier than the text under them in Chinese too. The others, with
    // one weight only, serve where a system lacks it.
    static const QStringList families = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                         QStringLiteral("WenQuanYi Micro Hei"),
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
