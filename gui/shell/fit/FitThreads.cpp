#include "gui/shell/fit/FitThreads.h"

#include "engine/fit/Evolution.h"
#include "engine/fit/api/OmbrixApi.h"

#include <chrono>
#include <thread>

using namespace tk;

TMyThread* CurrentFitThread = nullptr;
TEvolutionThread* CurrentEvolutionThread = nullptr;
std::function<void()> TEvolutionThread::BeforeFirstGenerationForTesting;

namespace
{

// The draw thread wakes at least this often to notice a request to end.
constexpr unsigned kRedrawWaitMs = 1000;
// A redraw starts at most this often. Without a pause, a fit whose steps are quicker than a
// redraw keeps the window thread in back-to-back redraws, and the window stops answering (its
// own events, closing included, wait behind them).
constexpr auto kMinRedrawPeriod = std::chrono::milliseconds(50);

} // namespace

// ---- TDrawThread

TDrawThread::TDrawThread(std::unique_ptr<TAutoResetEvent> event, TRedraw redraw)
    : TThread(true), RedrawEvent(std::move(event)), m_redraw(std::move(redraw))
{
    Start();
}

bool TDrawThread::TryClaim()
{
    int expected = hoIdle;
    return HandOver.compare_exchange_strong(expected, hoFilling);
}

void TDrawThread::Publish()
{
    HandOver = hoReady;
    RedrawEvent->SetEvent();
}

void TDrawThread::Abandon()
{
    HandOver = hoIdle;
}

void TDrawThread::Finish()
{
    Terminate();
    RedrawEvent->SetEvent();
    WaitFor();
}

void TDrawThread::Execute()
{
    while (!Terminated()) {
        const bool signalled = RedrawEvent->WaitFor(kRedrawWaitMs) == wrSignaled;
        if (Terminated())
            break;
        int expected = hoReady;
        if (!signalled || !HandOver.compare_exchange_strong(expected, hoDrawing))
            continue;
        // Synchronize returns unrun at shutdown, and the window thread's handler guard keeps an
        // exception of the redraw on that thread: either way the flag goes back to idle.
        const auto begun = std::chrono::steady_clock::now();
        Synchronize([this] {
            if (m_redraw)
                m_redraw(*this);
        });
        // Still busy for the worker, which skips its hand-overs meanwhile.
        const auto next = begun + kMinRedrawPeriod;
        if (!Terminated() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_until(next);
        HandOver = hoIdle;
    }
}

// ---- TMyThread

TMyThread::TMyThread(TDrawThread* drawThread) : TThread(true), DrawThread(drawThread) {}

TMyThread::~TMyThread()
{
    // This thread first (its destructor cannot run Execute any more once members go), then the
    // draw thread it hands over to.
    Terminate();
    WaitFor();
    DrawThread->Finish();
    DrawThread->Free();
}

void TMyThread::Execute()
{
    while (!Terminated()) {
        FitIterateDLL();
        ++DrawThread->Iteration;
        if (!DrawThread->TryClaim())
            continue;
        // The fit is read in place between two of this thread's own steps, the only time no
        // step changes it.
        CStateHandler* state = nullptr;
        CDataSet* data = nullptr;
        FitGetFitStateDLL(&state);
        FitGetFitDataDLL(&data);
        if (state == nullptr || data == nullptr) {
            DrawThread->Abandon();
            continue;
        }
        try {
            DrawThread->StateCopy = *state;
            DrawThread->DataCopy = *data;
            DrawThread->ErrorValue = FitGetLastErrorDLL();
            DrawThread->ShowFitness = false;
        } catch (...) {
            // Out of memory for a copy: this hand-over is skipped, the fit goes on.
            DrawThread->Abandon();
            continue;
        }
        DrawThread->Publish();
    }
}

// ---- TEvolutionThread

TEvolutionThread::TEvolutionThread(CStateHandler* state, TDrawThread* drawThread,
                                   const std::atomic<int>& drawIndex, std::string resultDirectory)
    : TThread(true), DrawThread(drawThread), ResultDirectory(std::move(resultDirectory)),
      m_drawIndex(drawIndex)
{
    EvolutionNewDLL(state);
}

TEvolutionThread::~TEvolutionThread()
{
    Terminate();
    WaitFor();
    DrawThread->Finish();
    DrawThread->Free();
}

void TEvolutionThread::Execute()
{
    if (BeforeFirstGenerationForTesting)
        BeforeFirstGenerationForTesting();
    while (!Terminated()) {
        EvolutionIterateDLL();
        ++DrawThread->Iteration;
        if (!DrawThread->TryClaim())
            continue;
        CEvolution* evolution = nullptr;
        EvolutionGetEvolutionDLL(&evolution);
        if (evolution == nullptr || evolution->order.Count() == 0) {
            DrawThread->Abandon();
            continue;
        }
        try {
            const int best = evolution->order[0];
            DrawThread->StateCopy = evolution->population[best];
            DrawThread->DataCopy = evolution->datasets[best];
            DrawThread->ErrorValue = evolution->fitness[best];
            // The choice is read at every hand-over, so a change shows at the next one.
            DrawThread->ShowFitness = m_drawIndex.load() == 1;
            if (DrawThread->ShowFitness) {
                DrawThread->WorstHistory = evolution->worsthistory;
                DrawThread->BestHistory = evolution->besthistory;
                DrawThread->MeanHistory = evolution->meanhistory;
            }
        } catch (...) {
            DrawThread->Abandon();
            continue;
        }
        DrawThread->Publish();
    }
}
