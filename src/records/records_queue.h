#pragma once

#include "records/records_environment.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace somvale {

// The records' writes (event lines with the log's compaction, frame saves with their syncs), in the
// order they were asked for, on one worker thread of their own, so that no sync holds up the GUI
// thread. A slow disk cannot make it grow without end or hold up the exit:
// - it holds at most `Limits::stills` stills: a newer one drops the oldest still waiting; and at most
//   `Limits::waiting` writes in all: then a waiting still goes first, and only without one the oldest
//   event line. Marks (a caller waiting for what came before) are never dropped;
// - once more than `Limits::behind` writes wait, or a still was dropped, it says so once (fellBehind);
//   once nothing waits again after that, it tells what was dropped meanwhile (caughtUp);
// - finish() waits a bounded time for what is queued, then gives up on what is left and joins the
//   thread; only one still inside a write that does not return is let go (leftBehind()).
// post() may be called from any thread; the signals arrive on this object's thread.
class RecordsQueue : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int stills = 3;
        int waiting = 500;
        int behind = 12; // a few rounds' writes (a still and a few lines each)
    };
    // What was not written.
    struct Unwritten {
        int stills = 0;
        int eventLines = 0;
        [[nodiscard]] bool any() const { return stills > 0 || eventLines > 0; }
        friend bool operator==(const Unwritten&, const Unwritten&) = default;
    };

    explicit RecordsQueue(const QString& name, Limits limits, QObject* parent = nullptr);
    explicit RecordsQueue(const QString& name, QObject* parent = nullptr)
        : RecordsQueue(name, Limits{}, parent) {}
    // Finishes without a limit unless finish() was called.
    ~RecordsQueue() override;
    RecordsQueue(const RecordsQueue&) = delete;
    RecordsQueue& operator=(const RecordsQueue&) = delete;

    void post(RecordWrite kind, std::function<void()> job);
    // The records' seam of RecordsEnvironment over this queue.
    [[nodiscard]] std::function<void(RecordWrite kind, std::function<void()> job)> writer();

    // Waits up to `limit` for every write queued so far; nothing posted later is written. Gives what
    // was not written (a write still running when the limit passed counts as not written).
    Unwritten finish(std::chrono::milliseconds limit);
    // The sentence the program ends with when finish() left writes behind.
    [[nodiscard]] static QString unwrittenLine(const Unwritten& unwritten);
    // A finish() in this process gave up on a write that was still running.
    [[nodiscard]] static bool leftBehind();

Q_SIGNALS:
    void fellBehind(int waiting);
    void caughtUp(int droppedStills, int droppedEventLines);

private:
    struct State;
    static void work(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace somvale
