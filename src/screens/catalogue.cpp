/*
 * Switches the texts' language and signals only a real change: two different unknown numbers in a
 * row count as one language.
 */
#include "catalogue.h"

namespace somvale {

Catalogue::Catalogue(QObject* parent)
    : QObject(parent) {}

void Catalogue::setLanguage(int language) {
    const AppLanguage next =
        language == static_cast<int>(AppLanguage::en) ? AppLanguage::en : AppLanguage::zh;
    if (next == m_text.language())
        return;
    m_text.setLanguage(next);
    Q_EMIT languageChanged();
}

} // namespace somvale
