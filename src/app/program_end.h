#pragma once

#include <functional>

namespace somvale {

// The end of the program that does not come back through the event loop. A quit, a quit signal and
// the session's end return from exec() and end in main; a display server that goes away does not:
// Qt's xcb plugin calls exit(1) on the GUI thread at the next event dispatch, and nothing of Qt's
// runs before it (no aboutToQuit). Watching the X connection ourselves would only race that call, so
// the call itself is caught, with on_exit: on the GUI thread, while this object lives, an exit that
// finds the display's connection broken records the end with its cause (`recordDisplayGone`), lets
// the records be written (`finish`) and ends the process with `displayGoneStatus`, before any static
// destructor can meet the threads that still run. The scene graph renders on the GUI thread (no GL
// render thread), so no second thread meets the dead connection and calls exit at the same time.
class ProgramEnd {
public:
    // Not a refusal (1, 2): the service's unit starts the program again after it.
    static constexpr int displayGoneStatus = 3;

    ProgramEnd(std::function<void()> recordDisplayGone, std::function<void()> finish);
    // From here on an exit goes its usual way.
    ~ProgramEnd();
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

private:
    static void onExit(int status, void*);

    std::function<void()> m_recordDisplayGone;
    std::function<void()> m_finish;
};

} // namespace somvale
