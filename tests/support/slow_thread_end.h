#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace somvale::test {

// Makes the end of the calling thread take a while: `ended` is set in the last step of its
// thread-local teardown, half a second after the thread returned. A join waits for it; a wait that
// ends when the thread's work ends does not.
inline void slowThreadEnd(std::shared_ptr<std::atomic<bool>> ended) {
    struct Mark {
        std::shared_ptr<std::atomic<bool>> ended;
        ~Mark() {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (ended)
                *ended = true;
        }
    };
    thread_local Mark mark;
    mark.ended = std::move(ended);
}

} // namespace somvale::test
