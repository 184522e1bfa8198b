#pragma once

#include <QtGlobal>

#include <functional>

namespace somvale {

// The end of the program that does not come back through the event loop. A quit, a quit signal and
// the session's end return from exec() and end in main; a display server that goes away does not:
// Qt's xcb plugin calls exit(1) on the GUI thread at the next event dispatch, and nothing of Qt's
// (no aboutToQuit) runs before it. Watching the X connection ourselves would only race that call, and
// an exit handler runs too late (the GUI thread's thread-local objects, which the records use, are
// gone by then). What does come first is the plugin's warning about the broken connection, through
// Qt's message handler on the GUI thread. So while this object lives, a Qt message that finds the
// display's connection broken ends the program here: it records the end with its cause
// (`recordDisplayGone`), lets the records be written (`finish`) and ends the process with
// `displayGoneStatus`. The scene graph renders on the GUI thread (no GL render thread), so no second
// thread meets the dead connection and calls exit at the same time.
class ProgramEnd {
public:
    // Not a refusal (1, 2): the service's unit starts the program again after it.
    static constexpr int displayGoneStatus = 3;

    ProgramEnd(std::function<void()> recordDisplayGone, std::function<void()> finish);
    // Qt's messages go back to the handler before.
    ~ProgramEnd();
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

private:
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    std::function<void()> m_recordDisplayGone;
    std::function<void()> m_finish;
};

} // namespace somvale
