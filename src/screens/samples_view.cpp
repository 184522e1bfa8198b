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
    const L10n t = text();
    QList<CardModel::Card> cards;
    for (const ArchiveItem& item : facts()->listArchive()) {
        CardModel::Card card;
        card.key = item.id;
        card.caption = SessionLogClock::precise(item.capturedAt);
        card.title = item.result == archiveFallbackResult ? t.sampleFallbackResult() : item.result;
        if (item.latencyMs)
            card.detail = ScreenTexts::sampleJudgeTime(t, *item.latencyMs);
        // A picture only for bytes that decode; the rest of the card shows either way.
        if (item.jpeg) {
            const QImage image = QImage::fromData(*item.jpeg);
            card.imageUrl = facts()->images().put(image);
            if (!card.imageUrl.isEmpty())
                m_pictures.append(card.imageUrl);
        }
        cards.append(card);
    }
    m_cards.setCards(std::move(cards));
}

void SamplesView::takeSample() {
    if (!surface())
        return;
    QPointer<SamplesView> self(this);
    QMetaObject::invokeMethod(
        this, [self] { sampleThenReload(self); }, Qt::QueuedConnection);
}

QCoro::Task<> SamplesView::sampleThenReload(QPointer<SamplesView> self) {
    QPointer<GuardSurface> surface = self ? self->surface() : nullptr;
    if (!surface)
        co_return;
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
