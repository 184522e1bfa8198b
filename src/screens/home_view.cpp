/*
 * Derives the home screen's words, colours and choices from the controller surface each time QML
 * reads them, so there is no cached copy to keep in step. The thumbnail is the exception:
 * surfaceUpdated() puts it into the picture store and keeps its URL, and the destructor drops it
 * again. Getters that read the surface guard against a missing one, either directly or through
 * guarding() and hasReadout(), which are false without it.
 */
#include "home_view.h"

#include "controller/session_log_clock.h"
#include "theme.h"

namespace somvale {

HomeView::HomeView(QObject* parent)
    : ScreenView(parent) {}

HomeView::~HomeView() {
    // The store forgets a picture only through drop(), so without this the last thumbnail would
    // outlive the view. An empty URL lacks the store's prefix and is ignored.
    if (facts())
        facts()->images().drop(m_thumbnailUrl);
}

void HomeView::surfaceUpdated() {
    // The thumbnail goes into the picture store under a fresh id whenever the controller has a new one.
    if (!ready())
        return;
    // -1 stands for no thumbnail and is also the member's first value, so a new view with nothing
    // to show stops at the next test.
    const int id = surface()->hasThumbnail() ? surface()->thumbnailId() : -1;
    // An unchanged id is skipped only if its picture was really stored: with id 4 and an empty URL
    // the copy is tried again on the next update. When the id goes from 4 to 5, the old entry is
    // dropped first, so this view holds at most one picture.
    if (id == m_thumbnailId && (id < 0 || !m_thumbnailUrl.isEmpty()))
        return;
    facts()->images().drop(m_thumbnailUrl);
    m_thumbnailUrl.clear();
    m_thumbnailId = id;
    if (const auto image = surface()->lastThumbnail())
        m_thumbnailUrl = facts()->images().put(*image);
}

bool HomeView::guarding() const {
    return surface() && surface()->phase() == GuardPhase::guarding;
}

bool HomeView::whiteLook() const {
    return surface() && surface()->whiteScreenActive();
}

QString HomeView::alarmHeadline() const {
    // The arguments are constants, so the text is the same whether or not an alarm is ringing now.
    return text().headline(GuardPhase::guarding, true, 0, std::nullopt, false);
}

QString HomeView::alarmDetail() const {
    if (!surface())
        return QString();
    // Without a readout the reason is passed as absent, not as an empty string.
    const std::optional<QString> reason = hasReadout() ? std::optional(surface()->displayReason()) : std::nullopt;
    return text().detail(GuardPhase::guarding, surface()->fillMode(), surface()->torchHardwareOn(),
                         surface()->intervalSeconds(), true, reason, surface()->snoreHint());
}

QString HomeView::heroLabel() const {
    return guarding() ? text().stop() : text().start();
}

ScreenTexts::HeroColors HomeView::hero() const {
    return ScreenTexts::heroColors(guarding(), whiteLook());
}

QColor HomeView::heroLabelColor() const {
    return hero().label;
}
QColor HomeView::heroFill() const {
    return hero().background;
}
QColor HomeView::heroBorder() const {
    return hero().border;
}
qreal HomeView::heroBorderWidth() const {
    return hero().borderWidth;
}

HomeView::AimWindow HomeView::aimWindow() const {
    if (!surface())
        return AimWindow::Hidden;
    // The preview is asked for first, so it also shows during a night if the surface wants it; the
    // phase only decides between the button and nothing.
    if (surface()->showsAimPreview())
        return AimWindow::Preview;
    return guarding() ? AimWindow::Hidden : AimWindow::Button;
}

bool HomeView::showsLongWear() const {
    return surface() && surface()->longWearNote().has_value();
}

QString HomeView::longWearText() const {
    return surface() ? surface()->longWearNote().value_or(QString()) : QString();
}

bool HomeView::hasReadout() const {
    return surface() && surface()->lastReadout().has_value();
}

bool HomeView::showsCard() const {
    return guarding() || hasReadout();
}

HomeView::CardBody HomeView::cardBody() const {
    // A readout wins over the quota state: once there is one, a capped relay no longer changes
    // what the card shows.
    if (hasReadout())
        return CardBody::Readout;
    return surface() && surface()->relayClassifyCapped() ? CardBody::QuotaRetry : CardBody::FirstPhoto;
}

QString HomeView::capturedText() const {
    const auto readout = surface() ? surface()->lastReadout() : std::nullopt;
    if (!readout)
        return {};
    return text().pair(text().capturedLabel(), SessionLogClock::precise(readout->capturedAt));
}

QString HomeView::resultText() const {
    if (!hasReadout())
        return {};
    return text().pair(text().resultWord(), surface()->displayResult());
}

QString HomeView::latencyText() const {
    const auto readout = surface() ? surface()->lastReadout() : std::nullopt;
    return readout ? text().latencyLine(*readout) : QString();
}

bool HomeView::showsReason() const {
    // The order matters: hasReadout() and guarding() are false without a surface, so they must
    // stay ahead of the unguarded surface() call.
    return hasReadout() && guarding() && !surface()->displayReason().isEmpty();
}

QString HomeView::reasonText() const {
    return surface() ? surface()->displayReason() : QString();
}

bool HomeView::showsJudgmentAge() const {
    // An age of 0 seconds still shows the row; a negative one hides it.
    return guarding() && surface()->judgmentAgeSeconds() >= 0;
}

QString HomeView::judgmentAgeText() const {
    return surface() ? text().lastJudgment(surface()->judgmentAgeSeconds()) : QString();
}

bool HomeView::judgmentStale() const {
    return surface() && surface()->watchdogStale();
}

QColor HomeView::judgmentAgeColor() const {
    return judgmentStale() ? Theme::staleRed() : Theme().secondary(whiteLook());
}

QString HomeView::snoreText() const {
    return surface() ? surface()->snoreHint() : QString();
}

QString HomeView::uploadNoteText() const {
    if (!surface())
        return QString();
    // Without a cloud the note says a confirmed snore can still ring: only true while a microphone listens.
    if (!surface()->cloudConfigured() && !surface()->snoreListens())
        return text().uploadNoteNoCloud();
    return text().uploadNote(surface()->cloudConfigured());
}

QString HomeView::nightWarning() const {
    return surface() ? surface()->nightWarning().value_or(QString()) : QString();
}

bool HomeView::showsNightWarning() const {
    return surface() && surface()->nightWarning().has_value();
}

QString HomeView::noJudgeNotice() const {
    if (!surface())
        return QString();
    const L10n words = text();
    const QString file = facts() ? facts()->secretsFile() : QString();
    // The no-key reason fills in when the controller names no problem of its own, and the path is
    // empty while there are no facts.
    return words.noJudgeNotice(surface()->cloudProblem().value_or(words.reasonNoKey()), file);
}

bool HomeView::showsNoJudgeNotice() const {
    // During a night the night's own warning says it.
    return surface() && !guarding() && !surface()->cloudConfigured();
}

QString HomeView::quotaNotice() const {
    return surface() ? surface()->gatewayQuotaLine().value_or(QString()) : QString();
}

bool HomeView::showsQuotaNotice() const {
    return surface() && surface()->gatewayQuotaLine().has_value();
}

QString HomeView::permissionNotice() const {
    return surface() ? surface()->permissionNote().value_or(QString()) : QString();
}

bool HomeView::showsPermissionNotice() const {
    return surface() && surface()->permissionNote().has_value();
}

QString HomeView::roundNotice() const {
    return surface() ? surface()->roundNote().value_or(QString()) : QString();
}

bool HomeView::showsRoundNotice() const {
    return surface() && surface()->roundNote().has_value();
}

QString HomeView::volumeNotice() const {
    return surface() ? surface()->volumeWarning().value_or(QString()) : QString();
}

bool HomeView::showsVolumeNotice() const {
    return surface() && surface()->volumeWarning().has_value();
}

QString HomeView::torchNotice() const {
    // With no torch error the text is built from an empty string, so it means something only while
    // showsTorchNotice() is true.
    return surface() ? text().torchText(surface()->torchError().value_or(QString())) : QString();
}

bool HomeView::showsTorchNotice() const {
    // A torch error only matters in rear mode; the white screen has no torch.
    return surface() && surface()->fillMode() == FillLightMode::rearAmbient &&
           surface()->torchError().has_value();
}

bool HomeView::showsResume() const {
    return surface() && !surface()->uploadEnabled() && surface()->cloudConfigured();
}

QString HomeView::resumeText() const {
    return surface() ? ScreenTexts::resumeText(text(), surface()->resumeRemaining()) : QString();
}

bool HomeView::resumeEnabled() const {
    // Only a count of exactly 0 blocks the button; a negative count leaves it enabled just as a
    // positive one does.
    return surface() && surface()->resumeRemaining() != 0 && !surface()->busy();
}

QString HomeView::versionFooter() const {
    if (!facts() || !facts()->info())
        return text().brand();
    return text().versionFooter(*facts()->info());
}

void HomeView::startOrStop() {
    // Like a task started by the tap: it runs on the next turn and reads the phase then.
    QPointer<HomeView> self(this);
    // Passing this as the context drops the queued call if the view is destroyed first. Two quick
    // taps queue two calls, and the second acts on whatever phase the first left behind.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->surface())
                return;
            if (self->guarding())
                self->surface()->stop();
            else
                self->surface()->start();
        },
        Qt::QueuedConnection);
}

} // namespace somvale
