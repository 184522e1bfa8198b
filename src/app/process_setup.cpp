#include "process_setup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace somvale::ProcessSetup {

void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lower streams are open by now, so the lowest free number is this one.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void keepNewFilesPrivate() {
    ::umask(077);
}

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt reads its platform from "-platform name" (or "--platform name") among the arguments.
bool platformAsked(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return isSet("QT_QPA_PLATFORM");
}

} // namespace

QString useOffscreenWithoutDisplay(int argc, char* argv[]) {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || platformAsked(argc, argv))
        return {};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return QStringLiteral("Somvale: no display (DISPLAY and WAYLAND_DISPLAY are unset): running without a "
                          "window, on Qt's offscreen platform.");
}

} // namespace somvale::ProcessSetup
