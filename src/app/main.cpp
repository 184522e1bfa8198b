#include "platform/info_dictionary.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTextStream>

// Composition root. The screens are not built yet: until they are, the program describes itself and the
// configuration it would run with, then exits.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Somvale"));
    QCoreApplication::setOrganizationName(QStringLiteral("Somvale"));

    somvale::BuildInfoDictionary info;
    QTextStream out(stdout);
    out << "Somvale " << info.value(QStringLiteral("CFBundleShortVersionString")).value_or(QString()) << " ("
        << info.value(QStringLiteral("CFBundleVersion")).value_or(QString()) << ")\n"
        << "A bedside guard for a sleeper's PAP mask. The guard screens are not part of this build yet.\n"
        << "Data folder: " << QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) << "\n"
        << "Settings:    " << QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) << "\n";
    return 0;
}
