// Writes PNGs of the home screen (idle, guarding, alarming, white screen) and of every settings page,
// in both languages, with the fake controller, for a person to look at. Usage: somvale_screenshots DIR
#include "app/cjk_font.h"
#include "cloud/app_secrets.h"
#include "cloud/relay_error.h"
#include "policies/snore_snapshot.h"
#include "fake_guard_surface.h"
#include "screens/screens.h"
#include "screens/window_fit.h"
#include "test_harness.h"
#include "text/l10n.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

using namespace somvale;
using namespace Qt::StringLiterals;

namespace {

// Gives animations real time to run. Each of the 80 rounds sleeps 10 ms, so a call takes at least
// 0.8 s, plus up to about 10 ms of event handling a round.
void settle() {
    // Long enough for a page's push transition to end.
    for (int i = 0; i < 80; ++i) {
        // Returns early when no event is pending, so this call alone would spin through the 80
        // rounds in almost no time; the sleep after it is what lets the animation clock advance.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

// Lets the window settle, grabs it and saves it, with the format taken from the suffix of the
// path. A failed save is reported and returned as false rather than ending the run, so the
// remaining pictures are still written.
bool shoot(QQuickWindow* window, const QString& path) {
    settle();
    const QImage image = window->grabWindow();
    const bool ok = image.save(path);
    qInfo("%s %s", ok ? "wrote" : "FAILED", qUtf8Printable(path));
    return ok;
}

// The home screen before a night, in the catalogue's words of the language shown.
void idle(test::FakeGuardSurface& surface, bool english) {
    // Builds the catalogue from the flag, not from `state.language`; main() sets both from the
    // same loop value, and they have to agree for a picture in one language.
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    auto& s = surface.state;
    s.headline = text.headline(GuardPhase::idle, false, 0, std::nullopt, false);
    s.detail = text.detail(GuardPhase::idle, s.fillMode, false, 8, false, std::nullopt, std::nullopt);
}

// Before a night with no key and no relay: nothing could judge a still.
void noKey(test::FakeGuardSurface& surface, bool english) {
    // Starts from the idle texts and then changes only the cloud side.
    idle(surface, english);
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    auto& s = surface.state;
    AppSecrets::CloudFindings findings;
    findings.noKey = true;
    s.cloudProblem = text.cloudProblem(findings);
    // The fake derives none of these flags from the findings, and main() has already switched the
    // key on for every shot, so each one is turned off explicitly.
    s.cloudConfigured = false;
    s.usesRelay = false;
    s.hasMinimaxKey = false;
    s.cloudStatusLine = text.keyStatusEmpty();
}

// The look of a night in progress, with every card of the home screen filled.
void guarding(test::FakeGuardSurface& surface, bool english) {
    // Also the base of the alarm and nothing-reaches scenes, which call it first and then
    // overwrite what differs. A field added here therefore shows up in those pictures too.
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    auto& s = surface.state;
    s.phase = GuardPhase::guarding;
    // A fixed readout keeps the time on the card the same from run to run.
    s.lastReadout = test::FakeGuardSurface::sampleReadout();
    s.headline = text.headline(GuardPhase::guarding, false, 0, FrameVote::maskOn, false);
    SnoreSnapshot listening;
    listening.state = SnoreListenState::listening;
    listening.windows = 12;
    s.snoreHint = text.snoreLine(listening);
    s.displayResult = text.resultLabel(FrameVote::maskOn, false);
    s.displayReason = text.cloudReason(FrameVote::maskOn, {});
    // Has to come after `snoreHint` and `displayReason` are set, because the detail text is
    // composed from both. Moved further up, it would be built from the defaults.
    s.detail = text.detail(GuardPhase::guarding, s.fillMode, false, 8, false, s.displayReason, s.snoreHint);
    s.judgmentAgeSeconds = 3;
    s.health = HealthMath::score(900, 1200, 0);
    // A new QImage holds undefined pixels, so the fill on the next line is needed for a picture
    // that is the same each time.
    s.lastThumbnail = QImage(320, 240, QImage::Format_RGB32);
    s.lastThumbnail->fill(QColor(70, 90, 120));
    // Goes up together with the new image; on a fresh fake it becomes 1.
    ++s.thumbnailId;
    s.roundNote = english ? QStringLiteral("Waiting for the next photo") : QStringLiteral("等待下一张照片");
}

// The settle minute after a start: the live aim preview, no still judged yet.
void settling(test::FakeGuardSurface& surface, bool english) {
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    auto& s = surface.state;
    // Settling is not a phase of its own: the phase is already guarding, and the separate flag
    // marks the first minute. No readout, result or thumbnail is set, so those cards stay empty.
    s.phase = GuardPhase::guarding;
    s.settling = true;
    // The same 42 goes into the headline below. The two are not linked, so change them together.
    s.settleSecondsLeft = 42;
    s.showsAimPreview = true;
    s.headline = text.settleHeadline(42);
    s.detail = text.settleDetail();
    s.snoreHint = text.snoreLine(SnoreSnapshot{});
}

// An alarm ringing during a night.
void alarming(test::FakeGuardSurface& surface, bool english) {
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    // Must come first: guarding() writes the headline and detail of a quiet night, which the lines
    // below replace with the ringing ones.
    guarding(surface, english);
    auto& s = surface.state;
    s.alarming = true;
    // The second argument is true here and false in the quiet scenes, in step with `alarming`; the
    // vote changes to maskOff as well.
    s.headline = text.headline(GuardPhase::guarding, true, 0, FrameVote::maskOff, false);
    s.detail = text.detail(GuardPhase::guarding, s.fillMode, false, 8, true, text.cloudReason(FrameVote::maskOff, {}),
                           std::nullopt);
}

// The same night once the sound was stopped: the window is made ringing, then the alarm ends.
void afterAlarm(test::FakeGuardSurface& surface, bool english) {
    // Leaves `alarming` true on purpose while the texts are already those after the alarm. The
    // "sound-stopped" route in main() shows the window in this state, then clears the flag and
    // calls touch(), so the picture covers the change and not just its end state.
    alarming(surface, english);
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    auto& s = surface.state;
    s.headline = text.headline(GuardPhase::guarding, false, 0, FrameVote::maskOff, false);
    s.detail = text.detail(GuardPhase::guarding, s.fillMode, false, 8, false, text.cloudReason(FrameVote::maskOff, {}),
                           std::nullopt);
}

// After the computer woke from sleep: the night ended, the start button waits.
void afterWake(test::FakeGuardSurface& surface, bool english) {
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    auto& s = surface.state;
    // Built on the fresh state rather than on guarding(), so health, thumbnail and round note stay
    // absent. Only the last readout and its result remain from the night.
    s.phase = GuardPhase::leftForeground;
    s.lastReadout = test::FakeGuardSurface::sampleReadout();
    s.displayResult = text.resultLabel(FrameVote::maskOn, false);
    s.displayReason = text.cloudReason(FrameVote::maskOn, {});
    s.headline = text.headline(GuardPhase::leftForeground, false, 0, std::nullopt, false);
    s.detail = text.detail(GuardPhase::leftForeground, s.fillMode, false, 8, false, std::nullopt, std::nullopt);
}

// A night that nothing can watch or wake: no cloud (the secrets file ignored, no key), no microphone,
// no sound output and no notifications, as the controller words it.
void nothingReaches(test::FakeGuardSurface& surface, bool english) {
    // Begins with a full night so that all cards are present, then takes away each means of
    // watching or waking.
    guarding(surface, english);
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    auto& s = surface.state;
    AppSecrets::CloudFindings findings;
    findings.ignoredSecrets = IgnoredFile{QStringLiteral("/home/sleeper/.config/Somvale/secrets.json"),
                                          IgnoredFileReason::othersCanRead};
    findings.noKey = true;
    // cloudProblem() returns an optional; an empty string replaces an absent one, so that the
    // warning below can be joined without a check.
    const QString reasons = text.cloudProblem(findings).value_or(QString());
    // Two sentences of the catalogue on lines of their own: what cannot detect, with the cloud
    // reasons inside, then that nobody is reached.
    s.nightWarning = text.nothingDetects(reasons) + u'\n' + text.logNobodyReached();
    s.cloudProblem = reasons;
    s.cloudConfigured = false;
    s.usesRelay = false;
    s.hasMinimaxKey = false;
    s.cloudStatusLine = text.keyStatusEmpty();
    s.snoreListens = false;
    // guarding() left the hint of a listening microphone; switching `snoreListens` off does not
    // change that text, so it is replaced here.
    s.snoreHint = text.snoreLine(SnoreSnapshot::off);
    s.soundOutput = SoundOutputState::none;
    // Removes the note about waiting for the next photo that guarding() set.
    s.roundNote.reset();
    s.displayResult = text.unjudged();
    s.displayReason = text.noKeyReason();
}

// A log page whose lines wrap: the catalogue's round lines, a relay failure with the server's text, and
// file rows with long notes, one of them an address without a blank to break at.
void longLog(test::FakeGuardSurface& surface, test::TestHarness& harness, bool english) {
    // Fills two separate lists: the session rows go into the fake's log model, the file rows into
    // the harness as events.
    const L10n text(english ? AppLanguage::en : AppLanguage::zh);
    const QString mask = text.resultLabel(FrameVote::maskOn, false);
    // The three durations grow from one number: with 1830 the line gets 1830, 2114 and 2410; with
    // 988 it gets 988, 1272 and 1568. The lambda refers to locals by reference, so it must not
    // outlive this function.
    const auto round = [&](const char* time, std::int64_t inferMs) {
        return text.logRound(QString::fromLatin1(time), mask, inferMs, inferMs + 284, inferMs + 580);
    };
    RelayHTTPError busy;
    busy.status = 503;
    // The text has 131 characters, so left(160) keeps all of it here and would cut only a longer
    // one.
    busy.snippet = QStringLiteral("upstream gateway timed out while waiting for the classifier; "
                                  "retry later or contact the relay operator with request id 7f3c9a12e4b0")
                       .left(160);
    // Used whole in the session row and cut to 240 characters in the file row further down.
    const QString busyText = text.failureMessage(RelayError::http(busy));
    // The address has 49 characters before the 96 sevens, which makes 145 in a row without a
    // blank. That is wider than a log line in the usual 430 pixel window, so the page has to break
    // inside a word.
    const QString unreachable = text.failureMessage(RelayError::transport(
        QStringLiteral("https://relay.somvale.invalid/v1/classify?device=") + QString(96, u'7')));

    const std::pair<const char*, QString> session[] = {
        {"23:05:09", text.logOpened()},
        {"23:05:40", text.logStarted()},
        {"23:05:40", text.logNotify(false)},
        {"23:05:49", round("23:05:48.120", 1830)},
        {"23:05:58", busyText},
        {"23:06:07", round("23:06:06.480", 1412)},
        {"23:06:16", round("23:06:15.030", 988)},
    };
    for (const auto& [time, line] : session)
        surface.addLogLine(QString::fromLatin1(time), line);

    const std::pair<const char*, QString> file[] = {
        {"2026-01-02T23:05:09.870+08:00", u"app · "_qs + text.logOpened()},
        {"2026-01-02T23:05:49.310+08:00", u"cycle · MASK_ON · "_qs + round("23:05:48.120", 1830)},
        {"2026-01-02T23:05:58.004+08:00", u"cycle · http_503 · HTTP 503 · "_qs + busyText.left(240)},
        {"2026-01-02T23:06:07.552+08:00", u"cycle · transport · "_qs + unreachable.left(240)},
        {"2026-01-02T23:06:16.118+08:00", u"cycle · MASK_ON · "_qs + round("23:06:15.030", 988)},
    };
    // main() puts four events into the harness before each scene is prepared; the count goes back
    // to 0 first so that the page is about the five rows below.
    harness.setEvents(0);
    for (const auto& [time, line] : file)
        harness.addEvent(QString::fromLatin1(time), line);
}

// Scrolls the page that shows `item` to its end.
void scrollToEnd(QQuickItem* item) {
    // Starts at the item itself and climbs through its visual parents to the nearest flickable. A
    // null item skips the loop, and an item with no flickable above it changes nothing, so a
    // failed lookup by the caller is harmless.
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        // Tests by class name, which needs no private Qt header and also matches types derived
        // from Flickable, such as a ListView.
        if (at->inherits("QQuickFlickable")) {
            // Content 1500 high in a view of 900 gives 600. Content of 500 gives -400, which the
            // next line raises to 0, so a short page stays at its top.
            const double end = at->property("contentHeight").toDouble() - at->height();
            at->setProperty("contentY", std::max(0.0, end));
            return;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // Sends the standard paths to Qt's test locations, so the run does not touch a user's own
    // settings or data.
    QStandardPaths::setTestModeEnabled(true);
    // Chosen before the application exists, since Qt reads these variables at start-up. The
    // software renderer needs no graphics card, so the run also works on a machine without one.
    qputenv("QT_QUICK_BACKEND", "software");
    // Only a default: a platform set by the caller wins, so the windows can also be watched on a
    // real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Without an argument the pictures go to a "screenshots" folder under the current directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    // The style has to be chosen before the first QML file with controls is loaded.
    Screens::useBasicStyle();
    Screens::linkTypes();
    useCjkFallbackFont();

    // Collects failures over the whole run; it only ever turns from true to false and decides the
    // exit code.
    bool ok = true;
    // Takes the complete list once for each language: 17 named shots plus 7 phases x 9 sizes x 2
    // looks, so 143 each and 286 pictures in total. With at least 0.8 s of settling for each, a
    // run lasts close to four minutes or more.
    for (const bool english : {false, true}) {
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        // One picture: `prepare` sets the scene before the window is loaded, and `route` says what
        // happens to the window afterwards. An empty route leaves the home screen as it opens;
        // "close", "sound-stopped", names starting with "settings" and names ending in "-end" are
        // handled specially below; any other is passed to openRoute as a page name.
        struct Shot {
            QString name;
            std::function<void(test::FakeGuardSurface&, test::TestHarness&)> prepare;
            QString route;
            // The window's size, the program's own unless given.
            QSize size = QSize(430, 900);
        };
        QList<Shot> shots{
            {QStringLiteral("home-idle"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { idle(s, english); },
             {}},
            {QStringLiteral("home-guarding"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { guarding(s, english); },
             {}},
            {QStringLiteral("home-nothing-reaches"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { nothingReaches(s, english); }, {}},
            {QStringLiteral("home-settings-nothing-reaches"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { nothingReaches(s, english); },
             QStringLiteral("settings")},
            {QStringLiteral("page-status-nothing-reaches"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { nothingReaches(s, english); },
             QStringLiteral("status")},
            {QStringLiteral("home-white"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) {
                 // The scene comes first and the single fields after it, so that these changes are
                 // not overwritten. The other shots that adjust a scene keep the same order.
                 guarding(s, english);
                 s.state.whiteScreenActive = true;
                 s.state.uploadEnabled = false;
                 s.state.resumeRemaining = 7;
             },
             {}},
            {QStringLiteral("home-settings"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { idle(s, english); },
             QStringLiteral("settings")},
            {QStringLiteral("home-settings-top"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { idle(s, english); },
             QStringLiteral("settings-top")},
            {QStringLiteral("home-settings-rear"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) {
                 const L10n text(english ? AppLanguage::en : AppLanguage::zh);
                 s.state.fillMode = FillLightMode::rearAmbient;
                 s.state.micNote = text.micNone();
                 s.state.notificationNote = text.notifyGranted();
             },
             QStringLiteral("settings")},
            // A machine whose camera the user may not open: the home notice says why and what to do.
            {QStringLiteral("home-camera-refused"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) {
                 idle(s, english);
                 s.state.permissionNote = L10n(english ? AppLanguage::en : AppLanguage::zh).cameraNoRights();
             },
             {}},
            {QStringLiteral("home-settings-white"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) {
                 guarding(s, english);
                 s.state.whiteScreenActive = true;
                 s.state.micNote = L10n(english ? AppLanguage::en : AppLanguage::zh).micGranted();
             },
             QStringLiteral("settings")},
            {QStringLiteral("page-status"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { guarding(s, english); },
             QStringLiteral("status")},
            {QStringLiteral("page-status-white"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) {
                 guarding(s, english);
                 s.state.whiteScreenActive = true;
                 s.state.soundOutput = SoundOutputState::none;
             },
             QStringLiteral("status")},
            {QStringLiteral("page-baseline"), [](test::FakeGuardSurface&, test::TestHarness&) {},
             QStringLiteral("baseline")},
            {QStringLiteral("page-logs"),
             [english](test::FakeGuardSurface& s, test::TestHarness& h) { longLog(s, h, english); },
             QStringLiteral("logs")},
            {QStringLiteral("page-logs-file"),
             [english](test::FakeGuardSurface& s, test::TestHarness& h) { longLog(s, h, english); },
             QStringLiteral("logs-end")},
            {QStringLiteral("home-close-question"),
             [english](test::FakeGuardSurface& s, test::TestHarness&) { guarding(s, english); },
             QStringLiteral("close")},
        };
        // The phases whose main button must be in reach, in both looks, at the size the window opens
        // at on common screens (their free area less a panel, in logical pixels: scale 2 on 1920x1080
        // is 960x540), maximised there, and at a narrow, the usual and a wide size.
        const std::pair<const char*, void (*)(test::FakeGuardSurface&, bool)> phases[] = {
            {"home-idle", idle},         {"home-settle", settling},       {"home-guarding", guarding},
            {"home-alarming", alarming}, {"home-afteralarm", afterAlarm}, {"home-afterwake", afterWake},
            {"home-nokey", noKey}};
        // A panel of 32 pixels is taken off the screen height: 768 gives 736, 720 gives 688 and
        // 540 gives 508. The firstSize() entries follow the program's own rule for the opening
        // size, while the "-max" heights are a further 28 lower and written out, as are the last
        // four sizes.
        const std::pair<const char*, QSize> sizes[] = {
            {"1366x768", WindowFit::firstSize({1366, 736})},
            {"1366x768-max", {1366, 708}},
            {"1280x720", WindowFit::firstSize({1280, 688})},
            {"scale2-1080", WindowFit::firstSize({960, 508})},
            {"scale2-1080-max", {960, 480}},
            {"320x440", {320, 440}},
            {"320x640", {320, 640}},
            {"430x900", {430, 900}},
            {"1280x800", {1280, 800}},
        };
        for (const auto& [name, prepare] : phases) {
            for (const auto& [sizeName, size] : sizes) {
                for (const bool white : {false, true}) {
                    // Builds names such as "home-idle-320x440-white". The lambda copies what it
                    // needs, because the loop variables are gone when the shots are taken. It sets
                    // the white look after the scene, so the flag here has the last word.
                    // Comparing the function pointer with afterAlarm picks out the one phase that
                    // needs a step after the window is shown.
                    shots.append({QString::fromLatin1(name) + u'-' + QString::fromLatin1(sizeName) +
                                      (white ? u"-white"_s : QString()),
                                  [english, prepare, white](test::FakeGuardSurface& s, test::TestHarness&) {
                                      prepare(s, english);
                                      s.state.whiteScreenActive = white;
                                  },
                                  prepare == afterAlarm ? u"sound-stopped"_s : QString(), size});
                }
            }
        }
        for (const Shot& shot : shots) {
            // Everything is new for each shot, so no scene leaks into the next. The order of
            // declaration matters: the engine comes after the fake and the harness and is
            // therefore destroyed first, while the objects its QML refers to still exist.
            test::FakeGuardSurface surface;
            // Set before the texts below, which take their catalogue from this field.
            surface.state.language = english ? AppLanguage::en : AppLanguage::zh;
            // Without a configured purpose the controller gives the catalogue's, in the language shown.
            surface.state.notificationPurpose = L10n(surface.state.language).notificationPurpose();
            // A fresh install with the model's key and no relay, as the controller words it.
            surface.state.cloudStatusLine = L10n(surface.state.language).keyStatusReady(u"https://api.minimaxi.com/v1/chat/completions"_s);
            surface.state.hasMinimaxKey = true;
            surface.state.usesRelay = false;
            surface.state.soundOutput = SoundOutputState::ready;
            surface.state.snoreListens = true;
            test::TestHarness harness;
            harness.setArchive(3);
            harness.setEvents(4);
            harness.setBattery(0.62f);
            // Runs after the common values so that a scene can override them, as noKey() does with
            // the key, and before the load, so the bindings read the finished state at first and
            // need no touch().
            shot.prepare(surface, harness);
            QQmlApplicationEngine engine;
            engine.addImportPath(Screens::importPath());
            // The engine owns the provider and deletes it; the store it reads from belongs to the
            // harness.
            engine.addImageProvider(QLatin1StringView(ImageStore::providerName),
                                    new ImageStoreProvider(harness.images()));
            // Initial properties must be given before load(), which creates the window with them
            // already in place. Set later, they would come after the first bindings had run.
            engine.setInitialProperties({{QStringLiteral("surface"), QVariant::fromValue(&surface)},
                                         {QStringLiteral("facts"), QVariant::fromValue(harness.facts())}});
            engine.load(Screens::mainUrl());
            // A load that failed leaves no root object, and a root that is no window gives null
            // from the cast. Either way the shot counts as failed and the run goes on with the
            // next one.
            auto* window = engine.rootObjects().isEmpty()
                               ? nullptr
                               : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
            if (!window) {
                ok = false;
                continue;
            }
            // Comes before any scrolling, because the scroll positions below are worked out from
            // the height of the view.
            window->resize(shot.size);
            // Matches "settings" and "settings-top" alike; the difference is decided at the scroll
            // position below.
            if (shot.route.startsWith(u"settings")) {
                // The card opened, then scrolled to its end, or to its top ("settings-top").
                auto* toggle = window->findChild<QQuickItem*>(QStringLiteral("settings.toggle"));
                // Emits the control's signal directly, so no mouse event or position is needed.
                if (toggle)
                    QMetaObject::invokeMethod(toggle, "clicked");
                // The card has to finish opening before the content height is measured; measured
                // at once, the end would still be that of the closed card.
                settle();
                auto* scroll = window->findChild<QQuickItem*>(QStringLiteral("home.scroll"));
                auto* content = scroll ? scroll->property("contentItem").value<QQuickItem*>() : nullptr;
                if (scroll && content && toggle) {
                    const double end = scroll->property("contentHeight").toDouble() - scroll->height();
                    // The toggle's place inside the scrolled content, with 40 pixels left above
                    // it. With the toggle at 500 the position is 460; if the end lies at 300,
                    // min() takes 300, so the view does not scroll past its content.
                    const double top = toggle->mapToItem(content, QPointF(0, 0)).y() - 40;
                    scroll->setProperty("contentY", shot.route == u"settings-top" ? std::min(top, end) : end);
                }
            } else if (shot.route == u"close") {
                // The window closed during a night: the question instead of the close.
                window->close();
            } else if (shot.route.endsWith(u"-end")) {
                // The page opened, then scrolled to its end.
                QMetaObject::invokeMethod(window, "openRoute", Q_ARG(QString, shot.route.chopped(4)));
                // The page must be created and laid out before its footnote can be found and its
                // height measured.
                settle();
                scrollToEnd(window->findChild<QQuickItem*>(QStringLiteral("page.footnote")));
            } else if (shot.route == u"sound-stopped") {
                // Lets the window appear ringing first, so that the following change reaches a
                // live screen.
                settle();
                surface.state.alarming = false;
                // The write above goes straight into `state` and emits nothing; without this call
                // the window would stay in its ringing look.
                surface.touch();
            } else if (!shot.route.isEmpty()) {
                QMetaObject::invokeMethod(window, "openRoute", Q_ARG(QString, shot.route));
            }
            // shoot() stands on the left of && so that it runs even after an earlier failure; the
            // other way round, one failed picture would stop all later ones from being taken. A
            // file is named like "home-idle-zh.png".
            ok = shoot(window, out + u'/' + shot.name + u'-' + lang + u".png") && ok;
        }
    }
    return ok ? 0 : 1;
}
