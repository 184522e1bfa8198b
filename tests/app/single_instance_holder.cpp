#include "app/single_instance.h"

#include <QLockFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Takes the single-instance lock on the folder named by its last argument, says "claimed" or why not,
// then, on a line of its own, what was moved aside ("nothing moved aside" when nothing was), and holds
// the lock until its standard input closes. With "--qt-lock-file" first it takes Qt's lock
// file on the same name instead, as an older build of the program did.
int main(int argc, char* argv[]) {
    const bool qtLockFile = argc == 3 && std::strcmp(argv[1], "--qt-lock-file") == 0;
    if (argc != 2 && !qtLockFile)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    QString why;
    QString aside;
    std::unique_ptr<somvale::SingleInstance> claimed;
    QLockFile older(folder + QStringLiteral("/") +
                    QLatin1StringView(somvale::SingleInstance::holderFileName));
    if (qtLockFile) {
        older.setStaleLockTime(0);
        if (!older.tryLock(0))
            why = QStringLiteral("refused");
    } else {
        claimed = somvale::SingleInstance::claim(folder, &why, nullptr, &aside);
    }
    const bool holding = qtLockFile ? older.isLocked() : bool(claimed);
    std::printf("%s\n%s\n", holding ? "claimed" : why.toLocal8Bit().constData(),
                aside.isEmpty() ? "nothing moved aside" : aside.toLocal8Bit().constData());
    std::fflush(stdout);
    if (!holding)
        return 1;
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
