#pragma once

#include <chrono>
#include <sys/types.h>

namespace somvale::ThreadEnd {

// The calling thread's id in the kernel.
[[nodiscard]] pid_t currentId();
// Waits, `limit` at most, until the thread `id` of this process is gone to the last step of its
// teardown. A QThread cannot be joined: its wait() returns before the thread's own teardown (its
// thread-local objects, Qt's thread data) has run, and the leak check or a destructor at the program's
// exit would meet it half ended. True when it is gone.
bool awaitGone(pid_t id, std::chrono::milliseconds limit);

} // namespace somvale::ThreadEnd
