#include "screens.h"

#include "cloud/secrets_info_dictionary.h"
#include "records/frame_archive.h"
#include "records/local_archive.h"
#include "records/night_event_log.h"
#include "scene_reactions.h"
#include "screen_facts.h"
#include "screen_texts.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSysInfo>

// The module's type registration lives in this library; naming it keeps it in every link.
extern void qml_register_types_Somvale_Screens();

namespace somvale {

namespace {

// The event file where it really is (XDG_DATA_HOME moves it), the home folder written "~".
QString shownEventFile() {
    const std::optional<QString> folder = LocalArchive::maskFramesURL();
    if (!folder)
        return {};
    return ScreenTexts::homeAsTilde(QDir(*folder).filePath(NightEventLog::fileName), QDir::homePath());
}

} // namespace

Screens::Screens(QQmlEngine& engine, ScreenDependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies)) {
    linkTypes();
    engine.addImportPath(importPath());
    engine.addImageProvider(QLatin1StringView(ImageStore::providerName), new ImageStoreProvider(m_images));

    ScreenFacts::Sources sources;
    sources.info = m_dependencies.info;
    sources.device = m_dependencies.device;
    sources.permissions = m_dependencies.permissions;
    // The device row names the system that really runs, not a phone's.
    sources.systemName = QSysInfo::prettyProductName();
    sources.images = m_images;
    // The frame archive and the event file in the system's data folder.
    sources.listArchive = [] { return FrameArchive::list(); };
    sources.readEvents = [] { return NightEventLog::recentSummaries(); };
    sources.eventFile = shownEventFile();
    // Where the program reads the key from (XDG_CONFIG_HOME moves it).
    sources.secretsFile =
        ScreenTexts::homeAsTilde(SecretsInfoDictionary::defaultSecretsPath(), QDir::homePath());
    m_facts = new ScreenFacts(std::move(sources), this);
    m_reactions =
        new SceneReactions(*m_dependencies.surface, *m_dependencies.lifecycle, m_dependencies.autoStartGuard, this);
}

Screens::~Screens() = default;

void Screens::linkTypes() {
    // A volatile read cannot be optimised away, so the registration's object file is always linked and
    // its static registration of the module runs.
    void (*volatile registration)() = &qml_register_types_Somvale_Screens;
    Q_UNUSED(registration);
}

void Screens::useBasicStyle() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

QUrl Screens::mainUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Somvale/Screens/qml/Main.qml"));
}

QString Screens::importPath() {
    return QStringLiteral("qrc:/qt/qml");
}

bool Screens::load(QQmlApplicationEngine& engine) {
    engine.setInitialProperties({{QStringLiteral("surface"), QVariant::fromValue(m_dependencies.surface)},
                                 {QStringLiteral("facts"), QVariant::fromValue(m_facts)}});
    const int before = static_cast<int>(engine.rootObjects().size());
    engine.load(mainUrl());
    if (engine.rootObjects().size() <= before)
        return false;
    m_reactions->homeShown();
    return true;
}

} // namespace somvale
