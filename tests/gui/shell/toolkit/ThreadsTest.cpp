// Worker threads: priorities, Synchronize onto the window thread, the end event, exceptions,
// locales, shutdown; auto-reset events.

#include "gui/shell/toolkit/Threads.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/shell/toolkit/ToolkitTestSupport.h"
#include "tests/support/TimeScale.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace tk;

namespace
{

// Runs a callable as the worker's Execute and makes the protected Synchronize public, so both the
// body and the test can call it.
class LambdaThread : public TThread
{
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : m_body(std::move(body)) {}
    using TThread::Synchronize;

protected:
    void Execute() override { m_body(*this); }

private:
    std::function<void(LambdaThread&)> m_body;
};

using Threads = ToolkitTest;

// The nice values a lower and an idle thread take in this process.
std::pair<int, int> LowerAndIdleNice()
{
    std::pair<int, int> result;
    for (auto [priority, out] : {std::pair{tpLower, &result.first}, {tpIdle, &result.second}}) {
        // -100 lies outside the nice range -20..19, so a thread that never stored its value cannot
        // be mistaken for one that did.
        std::atomic<int> seen{-100};
        auto* t =
            new LambdaThread([&](LambdaThread&) { seen = getpriority(PRIO_PROCESS, gettid()); });
        t->SetPriority(priority);
        t->Start();
        // WaitFor comes before seen is read, so the worker has written it by then.
        t->WaitFor();
        *out = seen;
        t->Free();
    }
    return result;
}

TEST_F(Threads, PrioritiesAreNiceValuesBelowTheProcesssOwn)
{
    const int processNice = getpriority(PRIO_PROCESS, getpid());
    const auto [lower, idle] = LowerAndIdleNice();
    // A lower thread runs one nice step above the process, capped at 19. An idle thread always
    // gets 19.
    EXPECT_EQ(lower, std::min(19, processNice + 1));
    EXPECT_EQ(idle, 19);
    EXPECT_EQ(NiceOf(tpNormal), 0);
    // A process started with nice keeps a lower thread one step below its window thread (not
    // above it). In a process of its own: a nice value once raised stays.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT runs this in a child process, because raising the nice value cannot be undone
    // unprivileged. For example, process nice 0 becomes 5, so the lower thread must show 6 and the
    // idle thread 19. std::_Exit reports the result without running the child's destructors.
    EXPECT_EXIT(
        {
            const int niced = std::min(19, getpriority(PRIO_PROCESS, getpid()) + 5);
            setpriority(PRIO_PROCESS, static_cast<id_t>(getpid()), niced);
            std::_Exit(LowerAndIdleNice() == std::make_pair(std::min(19, niced + 1), 19) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Threads, SynchronizeReturnsAfterTheWindowThreadRanTheCall)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<int> valueAfter{0};
    int value = 0;
    auto* t = new LambdaThread([&](LambdaThread& self) {
        self.Synchronize([&] {
            ranOnMain = IsMainThread();
            value = 42;
        });
        // Reading 42 here shows that Synchronize returned only after the window thread made the
        // write.
        valueAfter = value;
    });
    t->Start();
    t->WaitFor(); // serves the call while waiting
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(valueAfter, 42);
    // On the window thread itself the call runs at once.
    int direct = 0;
    t->Synchronize([&] { direct = 1; });
    EXPECT_EQ(direct, 1);
    t->Free();
}

TEST_F(Threads, TerminateEndsALoopAndOnTerminateRunsOnTheWindowThread)
{
    std::atomic<int> steps{0};
    bool terminatedOnMain = false;
    auto* t = new LambdaThread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            ++steps;
            std::this_thread::yield();
        }
    });
    t->OnTerminate = [&](TObject*) { terminatedOnMain = IsMainThread(); };
    t->Start();
    // The loop waits for at least one step, so Terminate arrives while the worker's loop is
    // running.
    while (steps == 0)
        std::this_thread::yield();
    t->Terminate();
    t->WaitFor();
    EXPECT_TRUE(t->Finished());
    // OnTerminate reaches the window thread through the event loop, so events are processed before
    // its flag is checked.
    driver::ProcessEvents();
    EXPECT_TRUE(terminatedOnMain);
    t->Free();
}

TEST_F(Threads, AnExceptionInExecuteIsShownOnTheWindowThreadAndOnTerminateStillRuns)
{
    int terminated = 0;
    auto* t = new LambdaThread([](LambdaThread&) { throw Exception("fit step failed"); });
    t->OnTerminate = [&](TObject*) { ++terminated; };
    t->Start();
    t->WaitFor();
    driver::ProcessEvents();
    // The exception text reaches the RecordingDialogService installed by the fixture, and
    // OnTerminate still runs exactly once.
    EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::Exception),
              std::vector<std::string>{"fit step failed"});
    EXPECT_EQ(terminated, 1);
    t->Free();
}

TEST_F(Threads, WorkersWriteNumbersInTheCLocaleWhateverTheProcessLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The German locale uses a comma as the decimal separator, so "1.5" from the worker shows it
    // formatted in the C locale anyway.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the set-up installs de_DE.UTF-8";
    std::string text;
    auto* t = new LambdaThread([&](LambdaThread&) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
        text = buffer;
    });
    t->Start();
    t->WaitFor();
    // The process locale is restored right after the worker ends, before any check can fail.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.5");
    t->Free();
}

TEST_F(Threads, ShutdownReleasesAThreadWaitingInSynchronize)
{
    std::atomic<bool> waiting{false};
    std::atomic<bool> returned{false};
    bool ran = false;
    auto* t = new LambdaThread([&](LambdaThread& self) {
        waiting = true;
        self.Synchronize([&] { ran = true; });
        returned = true;
    });
    t->Start();
    while (!waiting)
        std::this_thread::yield();
    // The window thread never serves the call; shutdown must still end the thread.
    TThread::StopAll();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(t->Finished());
    EXPECT_FALSE(ran);
    TThread::ResetAfterShutdown();
    t->Free();
}

TEST(AutoResetEvent, OneSignalServesOneWait)
{
    int error = -1;
    auto event = TAutoResetEvent::Create(error);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(error, 0);
    // With no signal pending, the wait runs out its 50 ms bound and times out.
    EXPECT_EQ(event->WaitFor(50), wrTimeout);
    event->SetEvent();
    EXPECT_EQ(event->WaitFor(0), wrSignaled);
    // One signal is consumed by one wait; the next wait finds none.
    EXPECT_EQ(event->WaitFor(0), wrTimeout);
    event->SetEvent();
    event->SetEvent(); // signals do not add up
    EXPECT_EQ(event->WaitFor(0), wrSignaled);
    EXPECT_EQ(event->WaitFor(10), wrTimeout);
}

TEST(AutoResetEvent, ASignalFromAnotherThreadWakesTheWaiter)
{
    int error = 0;
    auto event = TAutoResetEvent::Create(error);
    ASSERT_NE(event, nullptr);
    std::atomic<int> result{-1};
    const auto bound = unsigned(ScaledBound(std::chrono::minutes(1)).count());
    std::thread waiter([&] { result = event->WaitFor(bound); });
    // SetEvent may come before or after the waiter starts waiting. Because a signal stays set
    // until a wait consumes it, the waiter is signaled either way.
    event->SetEvent();
    waiter.join();
    EXPECT_EQ(result, wrSignaled);
}

} // namespace
