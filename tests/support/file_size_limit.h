#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace somvale::test {

// While alive, no file this process writes can grow past `bytes`: a write beyond that point fails
// with EFBIG ("File too large") the way a write on a full disk fails with ENOSPC, so tests can meet a
// full disk without one. Only the soft limit is lowered, and SIGXFSZ is ignored meanwhile so the
// failing write returns an error instead of ending the process; both are restored afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::int64_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = rlim_t(bytes);
        m_active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test should then skip).
    [[nodiscard]] bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace somvale::test
