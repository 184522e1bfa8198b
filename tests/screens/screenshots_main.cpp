// Writes PNGs of the home screen (idle, guarding, alarming, white screen) and of every settings page,
// in both languages, with the fake controller, for a person to look at. Usage: somvale_screenshots DIR
#include "app/cjk_font.h"
#include "fake_guard_surface.h"
#include "screens/screens.h"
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

namespace {

void settle() {
    // Long enough for a page's push transition to end.
    for (int i = 0; i < 80; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

bool shoot(QQuickWindow* window, const QString& path) {
    settle();
    const QImage image = window->grabWindow();
    const bool ok = image.save(path);
    qInfo("%s %s", ok ? "wrote" : "FAILED", qUtf8Printable(path));
    return ok;
}

// The look of a night in progress, with every card of the home screen filled.
void guarding(test::FakeGuardSurface& surface, bool english) {
    auto& s = surface.state;
    s.phase = GuardPhase::guarding;
    s.lastReadout = test::FakeGuardSurface::sampleReadout();
    s.headline = english ? QStringLiteral("Guard on · mask looks on") : QStringLiteral("已守护·面罩正常");
    s.detail = english
                   ? QStringLiteral("Front camera · white screen · every 8s. Point the screen at the pillow. "
                                    "Cloud: mask on")
                   : QStringLiteral("前摄 · 白屏补光 · 每 8s。屏幕朝向枕头。 云端：戴着面罩");
    s.displayResult = english ? QStringLiteral("Mask on") : QStringLiteral("面罩正常");
    s.displayReason = english ? QStringLiteral("Cloud: mask on") : QStringLiteral("云端：戴着面罩");
    s.judgmentAgeSeconds = 3;
    s.snoreHint =
        english ? QStringLiteral("Listening · snore-like 0/12") : QStringLiteral("在听 · 像鼾声 0/12");
    s.lastThumbnail = QImage(320, 240, QImage::Format_RGB32);
    s.lastThumbnail->fill(QColor(70, 90, 120));
    ++s.thumbnailId;
    s.roundNote = english ? QStringLiteral("Waiting for the next photo") : QStringLiteral("等待下一张照片");
}

} // namespace

int main(int argc, char* argv[]) {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    Screens::useBasicStyle();
    Screens::linkTypes();
    useCjkFallbackFont();

    bool ok = true;
    for (const bool english : {false, true}) {
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        struct Shot {
            QString name;
            std::function<void(test::FakeGuardSurface&)> prepare;
            QString route;
        };
        const QList<Shot> shots{
            {QStringLiteral("home-idle"), [](test::FakeGuardSurface&) {}, {}},
            {QStringLiteral("home-guarding"),
             [english](test::FakeGuardSurface& s) { guarding(s, english); },
             {}},
            {QStringLiteral("home-alarming"),
             [english](test::FakeGuardSurface& s) {
                 guarding(s, english);
                 s.state.alarming = true;
                 s.state.headline =
                     english ? QStringLiteral("Mask may be off") : QStringLiteral("可能脱落·请戴回");
             },
             {}},
            {QStringLiteral("home-white"),
             [english](test::FakeGuardSurface& s) {
                 guarding(s, english);
                 s.state.whiteScreenActive = true;
                 s.state.uploadEnabled = false;
                 s.state.resumeRemaining = 7;
             },
             {}},
            {QStringLiteral("home-settings"), [](test::FakeGuardSurface&) {}, QStringLiteral("settings")},
            {QStringLiteral("home-settings-top"), [](test::FakeGuardSurface&) {},
             QStringLiteral("settings-top")},
            {QStringLiteral("home-settings-rear"),
             [](test::FakeGuardSurface& s) {
                 s.state.fillMode = FillLightMode::rearAmbient;
                 s.state.micNote = QStringLiteral("Microphone: allowed.");
                 s.state.permissionNote = QString();
             },
             QStringLiteral("settings")},
            {QStringLiteral("home-settings-white"),
             [english](test::FakeGuardSurface& s) {
                 guarding(s, english);
                 s.state.whiteScreenActive = true;
                 s.state.micNote = QStringLiteral("Microphone: allowed.");
             },
             QStringLiteral("settings")},
            {QStringLiteral("page-status"), [english](test::FakeGuardSurface& s) { guarding(s, english); },
             QStringLiteral("status")},
            {QStringLiteral("page-status-white"),
             [english](test::FakeGuardSurface& s) {
                 guarding(s, english);
                 s.state.whiteScreenActive = true;
             },
             QStringLiteral("status")},
            {QStringLiteral("page-baseline"), [](test::FakeGuardSurface&) {}, QStringLiteral("baseline")},
            {QStringLiteral("page-logs"),
             [english](test::FakeGuardSurface& s) {
                 const L10n text(english ? AppLanguage::en : AppLanguage::zh);
                 s.addLogLine(QStringLiteral("23:05:09"), text.logOpened());
                 s.addLogLine(QStringLiteral("23:05:40"), text.logStarted());
             },
             QStringLiteral("logs")},
        };
        for (const Shot& shot : shots) {
            test::FakeGuardSurface surface;
            surface.state.language = english ? AppLanguage::en : AppLanguage::zh;
            if (english) { // the fake's own texts are Chinese; the real controller follows the language
                surface.state.notificationPurpose = QStringLiteral("Reminds you when the mask comes off.");
                surface.state.cloudStatusLine =
                    QStringLiteral("Cloud: official relay relay.somvale.invalid. No MiniMax key in the app.");
            }
            test::TestHarness harness;
            harness.setArchive(3);
            harness.setEvents(4);
            harness.setBattery(0.62f);
            shot.prepare(surface);
            QQmlApplicationEngine engine;
            engine.addImportPath(Screens::importPath());
            engine.addImageProvider(QLatin1StringView(ImageStore::providerName),
                                    new ImageStoreProvider(harness.images()));
            engine.setInitialProperties({{QStringLiteral("surface"), QVariant::fromValue(&surface)},
                                         {QStringLiteral("facts"), QVariant::fromValue(harness.facts())}});
            engine.load(Screens::mainUrl());
            auto* window = engine.rootObjects().isEmpty()
                               ? nullptr
                               : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
            if (!window) {
                ok = false;
                continue;
            }
            if (shot.route.startsWith(u"settings")) {
                // The card opened, then scrolled to its end, or to its top ("settings-top").
                auto* toggle = window->findChild<QQuickItem*>(QStringLiteral("settings.toggle"));
                if (toggle)
                    QMetaObject::invokeMethod(toggle, "clicked");
                settle();
                auto* scroll = window->findChild<QQuickItem*>(QStringLiteral("home.scroll"));
                auto* content = scroll ? scroll->property("contentItem").value<QQuickItem*>() : nullptr;
                if (scroll && content && toggle) {
                    const double end = scroll->property("contentHeight").toDouble() - scroll->height();
                    const double top = toggle->mapToItem(content, QPointF(0, 0)).y() - 40;
                    scroll->setProperty("contentY", shot.route == u"settings-top" ? std::min(top, end) : end);
                }
            } else if (!shot.route.isEmpty()) {
                QMetaObject::invokeMethod(window, "openRoute", Q_ARG(QString, shot.route));
            }
            ok = shoot(window, out + u'/' + shot.name + u'-' + lang + u".png") && ok;
        }
    }
    return ok ? 0 : 1;
}
