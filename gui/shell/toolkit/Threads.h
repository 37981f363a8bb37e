#pragma once
// Worker threads with Synchronize onto the window thread, and auto-reset events with timed
// waits.

#include "gui/shell/toolkit/Classes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tk
{

// Scheduling as the thread's nice value: idle 19, lower one step below the process's own, normal
// the process's own (best effort: a value the process may not take is left as it is). NiceOf
// gives the steps: 19 (the lowest there is), 1 and 0.
enum TThreadPriority { tpIdle, tpLower, tpNormal };
int NiceOf(TThreadPriority priority);

class TThread : public TObject
{
public:
    // The thread starts with Resume (or Start). A thread asked for as not suspended must be
    // started by its creator once the derived object is complete (NewThread does both).
    explicit TThread(bool createSuspended = true);
    // Joins the thread. Destroy a started thread with Free, which first asks it to end and waits
    // for it while the derived object (whose Execute runs) still exists.
    ~TThread() override;
    void Free();

    void Resume() { Start(); }
    void Start();
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    TThreadPriority Priority() const { return m_priority; }
    void SetPriority(TThreadPriority priority);
    bool Suspended() const { return !m_started; }
    bool Finished() const;
    // Waits until Execute has returned. On the window thread, pending Synchronize calls are
    // served meanwhile, so a thread that synchronizes can still end.
    int WaitFor();

    int ReturnValue = 0;
    // Runs on the window thread after Execute has returned (also after an exception).
    TNotifyEvent OnTerminate;

    // Called by the application at shutdown: every thread is asked to end and joined;
    // Synchronize calls, pending or new, return without running.
    static void StopAll();
    // A new application starts with Synchronize working again.
    static void ResetAfterShutdown();

protected:
    virtual void Execute() = 0;
    // Runs `method` on the window thread and waits until it has returned; on the window thread
    // itself it runs at once.
    void Synchronize(const std::function<void()>& method);

private:
    void Run();
    void ApplyPriority();

    std::uint64_t m_id;
    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<TThreadPriority> m_priority{tpNormal};
    std::atomic<int> m_tid{0};
    bool m_finished = false; // under the shared lock
};

template <class T, class... Args> T* NewThread(bool createSuspended, Args&&... args)
{
    T* thread = new T(std::forward<Args>(args)...);
    if (!createSuspended)
        thread->Start();
    return thread;
}

// True on the thread that runs the windows.
bool IsMainThread();

enum TWaitResult { wrSignaled, wrTimeout };

// An event that lets one waiter through per SetEvent and then resets itself.
class TAutoResetEvent
{
public:
    // nullptr and the system's error code when the event cannot be made.
    static std::unique_ptr<TAutoResetEvent> Create(int& errorCode);
    TAutoResetEvent() = default;
    void SetEvent();
    TWaitResult WaitFor(unsigned milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

} // namespace tk
