/*
 * Hands the screens their data sources and fills gaps: a null image store is replaced, so images()
 * can dereference it, and a missing reader function gives an empty list.
 */
#include "screen_facts.h"

namespace somvale {

ScreenFacts::ScreenFacts(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_device(m_sources.device) {
    if (!m_sources.images)
        m_sources.images = std::make_shared<ImageStore>();
}

QList<ArchiveItem> ScreenFacts::listArchive() const {
    return m_sources.listArchive ? m_sources.listArchive() : QList<ArchiveItem>();
}

QList<NightEventSummary> ScreenFacts::readEvents() const {
    return m_sources.readEvents ? m_sources.readEvents() : QList<NightEventSummary>();
}

} // namespace somvale
