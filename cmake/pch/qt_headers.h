// The Qt and standard headers nearly every file of the program includes, compiled once per target
// (see SomvalePrecompiledHeaders.cmake). A target that does not link a header's library skips it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#if __has_include(<QImage>)
#include <QImage>
#endif
#if __has_include(<QCoroTask>)
#include <QCoroTask>
#endif

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
