#include "gui/shell/toolkit/Threads.h"

#include "gui/shell/toolkit/Controls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <system_error>
#include <vector>

#include <locale.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tk
{

namespace
{

struct SyncCall {
    const std::function<void()>* method;
    bool done = false;
};

// One lock and one condition for the thread registry, the pending Synchronize calls and the
// ends of threads; every change notifies all waiters, each of which checks its own condition.
std::mutex gMutex;
std::condition_variable gChanged;
std::map<std::uint64_t, TThread*> gLive;
std::deque<SyncCall*> gPending;
bool gShuttingDown = false;
std::uint64_t gNextId = 1;

// Runs the pending Synchronize calls on the window thread.
void ServePending()
{
    std::unique_lock lock(gMutex);
    while (!gPending.empty()) {
        SyncCall* call = gPending.front();
        gPending.pop_front();
        lock.unlock();
        CallHandler(*call->method);
        lock.lock();
        call->done = true;
        gChanged.notify_all();
    }
}

void PostToMainThread(std::function<void()> call)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

} // namespace

int NiceOf(TThreadPriority priority)
{
    switch (priority) {
    case tpIdle:
        return 19;
    case tpLower:
        return 1;
    default:
        return 0;
    }
}

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

TThread::TThread(bool)
{
    std::lock_guard lock(gMutex);
    m_id = gNextId++;
    gLive[m_id] = this;
}

TThread::~TThread()
{
    Terminate();
    if (m_started)
        WaitFor();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(gMutex);
    gLive.erase(m_id);
}

void TThread::Free()
{
    Terminate();
    WaitFor();
    delete this;
}

void TThread::Start()
{
    if (m_started.exchange(true))
        return;
    m_thread = std::thread([this] { Run(); });
}

void TThread::SetPriority(TThreadPriority priority)
{
    m_priority = priority;
    if (m_tid != 0)
        ApplyPriority();
}

void TThread::ApplyPriority()
{
    // Per-thread nice value, counted from the process's own (its window thread's): a program
    // started with nice keeps its workers below its window. Refused changes (raising priority
    // without the right) are ignored.
    errno = 0;
    const int process = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int base = process == -1 && errno != 0 ? 0 : process;
    const int nice =
        m_priority == tpIdle ? NiceOf(tpIdle) : std::min(19, base + NiceOf(m_priority));
    setpriority(PRIO_PROCESS, static_cast<id_t>(m_tid.load()), nice);
}

bool TThread::Finished() const
{
    std::lock_guard lock(gMutex);
    return m_finished;
}

void TThread::Run()
{
    // Numbers in texts and files in the C locale on this thread, whatever the process says.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c)
        uselocale(c);
    m_tid = static_cast<int>(gettid());
    ApplyPriority();
    std::string failure;
    bool failed = false;
    try {
        Execute();
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    } catch (...) {
        failed = true;
    }
    if (c) {
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(c);
    }
    const std::uint64_t id = m_id;
    std::lock_guard lock(gMutex);
    m_finished = true;
    gChanged.notify_all();
    if (gShuttingDown)
        return;
    // The exception box and OnTerminate on the window thread, if the thread object still lives.
    PostToMainThread([id, failed, failure] {
        TThread* self = nullptr;
        {
            std::lock_guard inner(gMutex);
            auto it = gLive.find(id);
            if (it != gLive.end())
                self = it->second;
        }
        if (failed && Application) {
            const Exception e(failure);
            Application->ShowException(failure.empty() ? nullptr : &e);
        }
        if (self)
            Fire(self->OnTerminate, self);
    });
}

void TThread::Synchronize(const std::function<void()>& method)
{
    if (IsMainThread()) {
        CallHandler(method);
        return;
    }
    SyncCall call{&method};
    std::unique_lock lock(gMutex);
    if (gShuttingDown)
        return;
    gPending.push_back(&call);
    gChanged.notify_all(); // a window thread waiting in WaitFor serves it
    PostToMainThread([] { ServePending(); });
    gChanged.wait(lock, [&] { return call.done; });
}

int TThread::WaitFor()
{
    if (!m_started || std::this_thread::get_id() == m_thread.get_id())
        return ReturnValue;
    const bool main = IsMainThread();
    {
        std::unique_lock lock(gMutex);
        while (!m_finished) {
            if (main && !gPending.empty()) {
                lock.unlock();
                ServePending();
                lock.lock();
                continue;
            }
            gChanged.wait(lock);
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    return ReturnValue;
}

void TThread::StopAll()
{
    std::vector<TThread*> threads;
    {
        std::lock_guard lock(gMutex);
        gShuttingDown = true;
        for (SyncCall* call : gPending)
            call->done = true; // returns unrun
        gPending.clear();
        gChanged.notify_all();
        for (auto& [id, thread] : gLive)
            threads.push_back(thread);
    }
    for (TThread* t : threads)
        t->Terminate();
    for (TThread* t : threads)
        t->WaitFor();
}

void TThread::ResetAfterShutdown()
{
    std::lock_guard lock(gMutex);
    gShuttingDown = false;
}

std::unique_ptr<TAutoResetEvent> TAutoResetEvent::Create(int& errorCode)
{
    try {
        errorCode = 0;
        return std::make_unique<TAutoResetEvent>();
    } catch (const std::system_error& e) {
        errorCode = e.code().value();
    } catch (const std::bad_alloc&) {
        errorCode = ENOMEM;
    }
    return nullptr;
}

void TAutoResetEvent::SetEvent()
{
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    m_cv.notify_one();
}

TWaitResult TAutoResetEvent::WaitFor(unsigned milliseconds)
{
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return m_signalled; }))
        return wrTimeout;
    m_signalled = false;
    return wrSignaled;
}

} // namespace tk
