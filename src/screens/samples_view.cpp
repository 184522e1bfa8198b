/*
 * Turns the frame archive into cards in two stages: reload() reads the items and stores their
 * pictures, and wordCards() builds the cards from that saved list, so a language change rewords
 * them without reading or decoding again. m_pictures holds the image-store URLs this page has put
 * there; they are dropped before the next reading and when the page is destroyed. Taking a sample
 * runs as a coroutine on a later event-loop turn and ends in reload() if the page still exists.
 */
#include "samples_view.h"

#include "controller/session_log_clock.h"
#include "screen_texts.h"

#include <QImage>

namespace somvale {

SamplesView::SamplesView(QObject* parent)
    : ScreenView(parent) {}

SamplesView::~SamplesView() {
    dropPictures();
}

void SamplesView::dropPictures() {
    // The base holds the facts by QPointer, so they can be gone before this page is; then only the
    // URL list is cleared.
    if (facts()) {
        for (const QString& url : std::as_const(m_pictures))
            facts()->images().drop(url);
    }
    m_pictures.clear();
}

QString SamplesView::explanation() const {
    const bool guarding = surface() && surface()->phase() == GuardPhase::guarding;
    return guarding ? text().sampleWhileGuarding() : text().baselineComingSoon();
}

bool SamplesView::showsTakeSample() const {
    return surface() && surface()->phase() != GuardPhase::guarding;
}

bool SamplesView::takeSampleEnabled() const {
    return surface() && !surface()->busy();
}

bool SamplesView::showsSampleNote() const {
    return surface() && !surface()->sampleNote().value_or(QString()).isEmpty();
}

QString SamplesView::sampleNote() const {
    return surface() ? surface()->sampleNote().value_or(QString()) : QString();
}

void SamplesView::reload() {
    if (!ready())
        return;
    dropPictures();
    m_listed.clear();
    for (const ArchiveItem& item : facts()->listArchive()) {
        Listed listed{item.id, item.capturedAt, item.result, item.latencyMs, {}};
        // A picture only for bytes that decode; the rest of the card shows either way.
        if (item.jpeg) {
            const QImage image = QImage::fromData(*item.jpeg);
            listed.imageUrl = facts()->images().put(image);
            if (!listed.imageUrl.isEmpty())
                m_pictures.append(listed.imageUrl);
        }
        m_listed.append(listed);
    }
    wordCards();
}

void SamplesView::surfaceUpdated() {
    // The base calls this for every notifying property of the surface, so without the comparison
    // each unrelated change would rebuild all cards.
    if (surface() && surface()->language() != m_cardsLanguage)
        wordCards();
}

void SamplesView::wordCards() {
    const L10n t = text();
    m_cardsLanguage = t.language();
    QList<CardModel::Card> cards;
    for (const Listed& listed : std::as_const(m_listed)) {
        CardModel::Card card;
        card.key = listed.id;
        card.caption = SessionLogClock::precise(listed.capturedAt);
        // The sidecar keeps the word of the language it was written in; it shows in today's.
        card.title = t.storedResult(listed.result);
        // Tests for presence, not for zero: a latency of 0 still gets its line, a missing one
        // leaves the detail unset.
        if (listed.latencyMs)
            card.detail = ScreenTexts::sampleJudgeTime(t, *listed.latencyMs);
        card.imageUrl = listed.imageUrl;
        cards.append(card);
    }
    m_cards.setCards(std::move(cards));
}

void SamplesView::takeSample() {
    if (!surface())
        return;
    QPointer<SamplesView> self(this);
    // Queued, so the coroutine starts only after the calling handler has returned.
    QMetaObject::invokeMethod(
        this, [self] { sampleThenReload(self); }, Qt::QueuedConnection);
}

QCoro::Task<> SamplesView::sampleThenReload(QPointer<SamplesView> self) {
    QPointer<GuardSurface> surface = self ? self->surface() : nullptr;
    if (!surface)
        co_return;
    // A failed sample is only logged; control still reaches reload() below.
    try {
        auto sample = surface->captureSampleAsync();
        co_await sample;
    } catch (const std::exception& e) {
        qWarning("sample failed: %s", e.what());
    } catch (...) {
        qWarning("sample failed");
    }
    // The page may have been closed meanwhile; then there is nothing to refresh.
    if (self)
        self->reload();
}

} // namespace somvale
