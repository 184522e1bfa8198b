/*
 * Turns stored event summaries into cards on demand, and passes on the controller's own log model
 * for the running session.
 */
#include "log_view.h"

namespace somvale {

LogView::LogView(QObject* parent)
    : ScreenView(parent) {}

QAbstractItemModel* LogView::sessionLines() const {
    return surface() ? surface()->logs() : nullptr;
}

QString LogView::diskHint() const {
    return text().logsDiskHint(facts() ? facts()->eventFile() : QString());
}

void LogView::readDisk() {
    // Without facts the rows of an earlier read stay; otherwise the new list replaces them in one
    // reset.
    if (!facts())
        return;
    QList<CardModel::Card> lines;
    for (const NightEventSummary& summary : facts()->readEvents()) {
        CardModel::Card card;
        card.key = summary.id;
        card.caption = summary.time; // the stored text, unchanged
        card.title = summary.text;
        lines.append(card);
    }
    m_disk.setCards(std::move(lines));
}

} // namespace somvale
