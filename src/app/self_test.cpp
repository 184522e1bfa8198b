/*
 * Points the process at a temporary environment, then drives the real window through its pages and
 * collects whatever goes wrong. The constructor must come first, watchQmlMessages before the QML
 * is loaded, and run last. Message handler, engine signal and page visits all report through
 * fail(), and run's result is simply whether that list is still empty.
 */
#include "self_test.h"

#include "controller/guard_surface.h"
#include "platform/camera/camera_backend_factory.h"
#include "platform/tasks/scheduler.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QTextStream>

#include <utility>

namespace somvale {

namespace {

// Qt's message handler is a plain function pointer and can carry no object, so it finds the
// watching self-test and the handler before it through these two.
SelfTest* g_watching = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// Either the category or the source file is enough: "qt.qml.binding" counts, and so does any
// category logged from a .js file, while "qt.qpa.xcb" from a .cpp file does not. A missing
// category or file matches nothing.
bool isQmlMessage(const QMessageLogContext& context) {
    const QLatin1StringView category(context.category ? context.category : "");
    const QLatin1StringView file(context.file ? context.file : "");
    return category == QLatin1StringView("qml") || category == QLatin1StringView("js") ||
           category.startsWith(QLatin1StringView("qt.qml")) ||
           category.startsWith(QLatin1StringView("qt.quick")) || file.endsWith(QLatin1StringView(".qml")) ||
           file.endsWith(QLatin1StringView(".js"));
}

// A plain bedside-like picture for the simulated camera.
QImage drawnStill() {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient wall(0, 0, 0, 480);
    wall.setColorAt(0, QColor(70, 60, 55));
    wall.setColorAt(1, QColor(30, 28, 30));
    // A new QImage has uninitialised pixels, so the gradient covers all of it before the shapes
    // are drawn.
    painter.fillRect(image.rect(), wall);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 215, 210));
    painter.drawRoundedRect(120, 180, 400, 150, 60, 60);
    painter.setBrush(QColor(200, 160, 130));
    painter.drawEllipse(250, 150, 140, 180);
    painter.end();
    return image;
}

// The empty route is the home page, which is already showing and is neither opened nor closed.
const char* const routes[] = {"", "status", "baseline", "logs"};

} // namespace

// Each early return leaves m_sealed false, with part of the environment perhaps already changed;
// the caller has to check sealed() before going on.
SelfTest::SelfTest() {
    if (!m_folder.isValid())
        return;
    const auto folder = [this](const char* name) {
        const QString path = m_folder.filePath(QLatin1StringView(name));
        QDir().mkpath(path);
        return path;
    };
    const auto set = [](const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); };
    set("XDG_CONFIG_HOME", folder("config"));
    set("XDG_DATA_HOME", folder("data"));
    set("XDG_CACHE_HOME", folder("cache"));
    const QString runtime = folder("runtime");
    // The XDG rules want the runtime folder open to its owner alone, and Qt checks that.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set("XDG_RUNTIME_DIR", runtime);
    const QString camera = folder("camera");
    if (!drawnStill().save(camera + QStringLiteral("/still.png"), "PNG"))
        return;
    set(simulatedCameraVariable, camera);
    set("TIRRA_RELAY_BASE", QStringLiteral("off"));
    set("MINIMAX_API_KEY", QString());
    // Nothing creates this socket, so connecting fails; with the variables left as they were, the
    // program would reach the user's own buses.
    const QString nowhere = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("no-bus"));
    set("DBUS_SESSION_BUS_ADDRESS", nowhere);
    set("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
    set("PULSE_SERVER", QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("no-sound-server")));
    m_sealed = true;
}

SelfTest::~SelfTest() {
    if (g_watching == this) {
        qInstallMessageHandler(g_previousHandler);
        g_watching = nullptr;
    }
}

void SelfTest::watchQmlMessages(QQmlApplicationEngine& engine) {
    g_watching = this;
    g_previousHandler =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (g_watching && type != QtDebugMsg && type != QtInfoMsg && isQmlMessage(context))
                g_watching->fail(text);
            if (g_previousHandler)
                g_previousHandler(type, context, text);
        });
    // The same warning may also arrive through the message handler and be listed twice, which does
    // not change the result. The lambda keeps `this`, so the self-test must outlive the engine's
    // last warning.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            fail(warning.toString());
    });
}

void SelfTest::fail(const QString& why) {
    m_failures.append(why);
}

QCoro::Task<bool> SelfTest::run(QObject* root, GuardSurface* surface, Scheduler* scheduler) {
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window || !surface) {
        fail(QStringLiteral("the window did not load"));
        co_return false;
    }
    auto dark = visitPages(root, window, surface, scheduler, QStringLiteral("dark"));
    co_await dark;

    // The white look is the white screen of a night in front mode: start one with the simulated camera.
    auto front = surface->setFillModeAsync(FillLightMode::frontScreen);
    co_await front;
    auto start = surface->startAsync();
    co_await start;
    // The night's permission side channel ends with the notification note; quitting while it waits
    // would leave its task behind.
    for (int waited = 0;
         waited < 50 && surface->phase() == GuardPhase::guarding && !surface->notificationNote(); ++waited) {
        // At most 50 sleeps of 100 ms, about five seconds; a night that did not start is not
        // waited for at all.
        auto poll = scheduler->sleep(std::chrono::milliseconds(100));
        co_await poll;
    }
    if (surface->whiteScreenActive()) {
        auto white = visitPages(root, window, surface, scheduler, QStringLiteral("white"));
        co_await white;
    } else {
        fail(QStringLiteral("the white look did not come up: a night in front mode did not start (%1)")
                 .arg(surface->roundNote().value_or(surface->permissionNote().value_or(QString()))));
    }
    auto stop = surface->stopAsync();
    co_await stop;

    QTextStream err(stderr);
    for (const QString& failure : std::as_const(m_failures))
        err << "self-test: " << failure << "\n";
    err << (m_failures.isEmpty() ? "self-test: every page loaded in both languages and both looks\n"
                                 : "self-test: FAILED\n");
    co_return m_failures.isEmpty();
}

// `look` is taken by value because the caller's temporary string is gone before the task is
// awaited. One call makes 2 languages x 4 routes = 8 stops of 450 ms, at least 3.6 seconds, and
// carries on after a failure so that one run reports them all.
QCoro::Task<> SelfTest::visitPages(QObject* root, QQuickWindow* window, GuardSurface* surface,
                                       Scheduler* scheduler, QString look) {
    for (const AppLanguage language : {AppLanguage::zh, AppLanguage::en}) {
        surface->setLanguage(language);
        for (const char* route : routes) {
            const QString name = QLatin1StringView(route);
            // False means the call itself could not be made; trouble inside the page shows up as a
            // QML warning instead.
            if (!name.isEmpty() && !QMetaObject::invokeMethod(root, "openRoute", Q_ARG(QString, name)))
                fail(QStringLiteral("the page \"%1\" cannot be opened").arg(name));
            // Long enough for the page's push transition to end.
            auto settle = scheduler->sleep(std::chrono::milliseconds(450));
            co_await settle;
            if (window->grabWindow().isNull())
                fail(QStringLiteral("the %1 page \"%2\" did not render in the %3 look")
                         .arg(language == AppLanguage::zh ? QStringLiteral("Chinese")
                                                          : QStringLiteral("English"),
                              name.isEmpty() ? QStringLiteral("home") : name, look));
            // Back to the home page, so that the next route does not open on top of this one.
            if (!name.isEmpty())
                QMetaObject::invokeMethod(root, "closePages");
        }
    }
}

} // namespace somvale
