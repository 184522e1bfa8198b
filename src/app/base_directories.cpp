/*
 * Rewrites the process's own XDG variables, testing single folders whole and search lists entry by
 * entry.
 */
#include "base_directories.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace somvale {

void ignoreRelativeBaseDirectories() {
    // A variable set to an empty value also fails the slash test and is unset.
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        if (qEnvironmentVariableIsSet(name) && !qgetenv(name).startsWith('/'))
            qunsetenv(name);
    for (const char* name : {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS"}) {
        if (!qEnvironmentVariableIsSet(name))
            continue;
        QList<QByteArray> absolute;
        for (const QByteArray& entry : qgetenv(name).split(':'))
            if (entry.startsWith('/'))
                absolute.append(entry);
        // "share:/usr/share" becomes "/usr/share"; "share" alone leaves nothing, so the variable
        // goes.
        if (absolute.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, absolute.join(':'));
    }
}

} // namespace somvale
