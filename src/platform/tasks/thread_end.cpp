/*
 * Waits for a thread of this process to be really gone by polling its entry under /proc every
 * millisecond, up to a time limit.
 */
#include "platform/tasks/thread_end.h"

#include <QDeadlineTimer>

#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace somvale::ThreadEnd {

pid_t currentId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

bool awaitGone(pid_t id, std::chrono::milliseconds limit) {
    if (id <= 0)
        return true;
    // The kernel lists a thread of the process until it has exited.
    const std::string task = "/proc/self/task/" + std::to_string(id);
    const QDeadlineTimer deadline(limit);
    struct stat info = {};
    while (::stat(task.c_str(), &info) == 0) {
        // Tested after the look-up, so even a zero limit checks once before giving false.
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace somvale::ThreadEnd
