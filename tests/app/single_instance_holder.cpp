#include "app/single_instance.h"

#include <QString>

#include <cstdio>
#include <unistd.h>

// Takes the single-instance lock on the folder named by its argument, says "claimed" or why not, and
// holds the lock until its standard input closes.
int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    QString why;
    const auto claimed = somvale::SingleInstance::claim(QString::fromLocal8Bit(argv[1]), &why);
    std::printf("%s\n", claimed ? "claimed" : why.toLocal8Bit().constData());
    std::fflush(stdout);
    if (!claimed)
        return 1;
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
