// The fit of the "Start / Stop" box: start, stop, the end handler, and the redraw that the fit
// and the evolution share.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/ViewHooks.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/fit/FitThreads.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/fit/FitTypeCalculation.h"
#include "engine/fit/MultiFit.h"
#include "engine/fit/api/OmbrixApi.h"

#include <string>

using namespace tk;

namespace
{

// The fitting window counts as set when it narrows the default range 0 .. 999.
bool FitWindowIsSet(const CStateHandler& state)
{
    return state.fitqzmin > 0.0 || state.fitqzmax < 999.0;
}

// The diagram by the fit type: the calculated set over the measured one, against qz (lambda in
// Angstrom for the angle axis) or the energy; any other type draws nothing.
void PlotFitStep(const MainWindowViewHooks& hooks, int fitType, const CDataSet& calculated,
                 const CDataSet& measured, double lambda)
{
    const MainWindowViewHooks::QzDiagram* qz = nullptr;
    const MainWindowViewHooks::EnergyDiagram* energy = nullptr;
    switch (fitType) {
    case FitReflectivity:
        qz = &hooks.plotReflectivity;
        break;
    case FitAsymmetry:
        qz = &hooks.plotAsymmetry;
        break;
    case FitDichroicReflectivity:
        qz = &hooks.plotDichroic;
        break;
    case FitEnergyScan:
        energy = &hooks.plotEnergyScan;
        break;
    case FitDichroicEnergyScan:
        energy = &hooks.plotEnergyScanDichroic;
        break;
    default:
        break;
    }
    if (qz && *qz)
        (*qz)(calculated, measured, lambda);
    if (energy && *energy)
        (*energy)(calculated, measured);
}

} // namespace

TDrawThread* TForm1::CreateDrawThread()
{
    int code = 0;
    std::unique_ptr<TAutoResetEvent> event = TAutoResetEvent::Create(code);
    if (!event) {
        // The library never ends its host: the command is refused and Start stays enabled.
        ShowMessage("CreateDrawEvent error: " + IntToStr(code));
        return nullptr;
    }
    return new TDrawThread(std::move(event), [this](TDrawThread& d) { RedrawProgress(d); });
}

void TForm1::StartFitClick(TObject*)
{
    // A new fit replaces (and destroys) the engine's current one, which a running worker is
    // still iterating.
    if (CurrentFitThread)
        return;
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    // The annealing draws from the engine's generator, which the new fit reseeds from
    // evo_random: a fresh seed per start.
    if (local.fitalgorithm == FitAnnealingSimplex)
        local.evo_random = NewRandomSeed();
    // The fit compares every flagged data set by the fit type.
    if (!CheckFitDataSets(local))
        return;
    // Only simplex, Levenberg-Marquardt and annealing are fit steps; the evolution has a box of
    // its own, and any other value would iterate nothing.
    if (local.fitalgorithm < FitSimplex || local.fitalgorithm > FitAnnealingSimplex) {
        ShowMessage("Error: no fit algorithm selected");
        return;
    }
    // The tables: the energy scans always take their constants from them, the others when the
    // constants follow the energy.
    const bool scan =
        local.fitasymmetry == FitEnergyScan || local.fitasymmetry == FitDichroicEnergyScan;
    if ((scan || local.ocautomatic != 0) && !CheckMaterialFiles(local))
        return;
    // The chi-square at the start values, once, on the state the fit gets: a fit that cannot
    // compute would run on for ever with an infinite error.
    if (!CheckFitStart(local, -1, "fit"))
        return;
    // Every step calculates at the same energies: what the tables leave out is told once.
    if (scan || local.ocautomatic != 0)
        ShowTableUseWarnings(local, FitEnergies(local), scan ? "points" : "data sets");

    for (TMyThread* ended : m_endedFitThreads)
        ended->Free();
    m_endedFitThreads.clear();
    TDrawThread* draw = CreateDrawThread();
    if (!draw)
        return;
    auto* worker = new TMyThread(draw);
    worker->SetPriority(tpLower);
    worker->OnTerminate = [this](TObject* sender) { OnThreadTerminate(sender); };
    CurrentFitThread = worker;
    FitNewDLL(&local);
    worker->Resume();
    FitStartStopFrame->Button4->SetEnabled(false);
    FitStartStopFrame->Button11->SetEnabled(true);
}

void TForm1::Button11Click(TObject*)
{
    FitStartStopFrame->Button11->SetEnabled(false);
    // The worker ends after the step it is running.
    if (CurrentFitThread)
        CurrentFitThread->Terminate();
}

void TForm1::OnThreadTerminate(TObject* Sender)
{
    auto* worker = dynamic_cast<TMyThread*>(Sender);
    if (!worker || m_releasingWorkers)
        return;
    // The draw thread ends first; a redraw it has queued runs now, never after the results.
    worker->DrawThread->Finish();
    if (CurrentFitThread == worker)
        CurrentFitThread = nullptr;
    m_endedFitThreads.push_back(worker);
    FitStartStopFrame->Button4->SetEnabled(true);
    FitStartStopFrame->Button11->SetEnabled(false);

    CMultiFit* fit = nullptr;
    FitGetFitDLL(&fit);
    CStateHandler* state = nullptr;
    CDataSet* data = nullptr;
    FitGetFitStateDLL(&state);
    FitGetFitDataDLL(&data);
    if (!fit || !state || !data)
        return;

    // The fit's last state, whether or not the last step was handed over.
    TDrawThread& draw = *worker->DrawThread;
    draw.HandOver = hoDrawing;
    draw.StateCopy = *state;
    draw.DataCopy = *data;
    draw.ErrorValue = FitGetLastErrorDLL();
    draw.ShowFitness = false;
    RedrawProgress(draw);
    draw.HandOver = hoIdle;

    TStrings* memo = DebugFrame->Memo1->Lines();
    // A fit whose last calculation failed in the script says why: the code's text and the
    // interpreter's message (which the script window's memo receives too).
    const int code = fit->lastcalcresult;
    if (const std::string reason = FitScriptFailureReason(code, *state); !reason.empty()) {
        for (const EngineErrorRow* row = EngineErrorTable; row->code != 0; ++row)
            if (row->code == code)
                memo->Add(row->text);
        memo->Add(reason);
    }
    // A fit whose last point compared a measured value without logarithm says which.
    if (!fit->lastcomparisonfailure.empty())
        memo->Add(fit->lastcomparisonfailure);
    memo->Add("standard deviations for the fits");
    CurrentState.fitvariables = state->fitvariables;
    for (int i = 0; i < state->fitvariables.Count(); ++i)
        memo->Add("id " + IntToStr(i) + ": +-" + FloatToStr(state->fitvariables[i].stddev));
    // The table shows the fitted values, so that the next read of it keeps them.
    ShowFitVariableTable();
}

void TForm1::RedrawProgress(TDrawThread& d)
{
    if (m_releasingWorkers || d.HandOver != hoDrawing)
        return;
    const CStateHandler& s = d.StateCopy;
    // The data set the copies belong to: the fit's (or the individual's) own active set.
    const int a = s.activedatasetindex;
    const CDataSet* fitted = a >= 0 && a < s.datasets.Count() ? &s.datasets[a] : nullptr;

    // 1.-3. The model tables.
    CurrentState.layers = s.layers;
    CurrentState.elementsystems = s.elementsystems;
    ShowLayerTable(CurrentState.layers);
    CurrentState.gaussfunctions = s.gaussfunctions;
    ShowGaussTable();
    CurrentState.scriptparameters = s.scriptparameters;
    ShowScriptParameters();
    // 4. The resolution as showing a state writes it, so that the next read keeps the value.
    SimulationFrame->Edit2->SetText(FloatToStr(s.resolution));

    // 5.-7. The corrections of data set a, when the window has that set.
    if (fitted && a < CurrentState.datasets.Count()) {
        if (DatasetFrame->DataList->ItemIndex() == a) {
            TValueListEditor* editor = DatasetFrame->DataListEditor;
            editor->SetValues(" Resolution", FloatToStr(fitted->resolution));
            editor->SetValues(" Multiplicator", FloatToStr(fitted->multiplicator));
            editor->SetValues(" Translation", FloatToStr(fitted->translator));
            editor->SetValues(" qz-translation", FloatToStr(fitted->qztranslation));
        }
        CDataSet& shown = CurrentState.datasets[a];
        shown.multiplicator = fitted->multiplicator;
        shown.translator = fitted->translator;
        shown.qztranslation = fitted->qztranslation;
        shown.resolution = fitted->resolution;
        // A multiplicator fit gives every fitted set the one value.
        for (int i = 0; i < CurrentState.datasets.Count(); ++i)
            if (CurrentState.datasets[i].active != 0)
                CurrentState.datasets[i].multiplicator = fitted->multiplicator;
    }

    // 8.
    DebugFrame->Memo1->Lines()->Add("iteration: " + IntToStr(d.Iteration.load()) +
                                    " error: " + FloatToStr(d.ErrorValue));

    // 9.-10. The diagram; the fitting window is hatched for this one picture.
    if (!Chart)
        return;
    const MainWindowViewHooks& hooks = ViewHooks();
    if (d.ShowFitness) {
        Chart->MarkedAreaCount = 0;
        Chart->Marking = false;
        if (hooks.plotFitness)
            hooks.plotFitness(d.WorstHistory, d.BestHistory, d.MeanHistory);
    } else if (fitted) {
        if (s.fitasymmetry >= FitReflectivity && s.fitasymmetry <= FitDichroicReflectivity &&
            FitWindowIsSet(s)) {
            Chart->MarkedAreas[0] = {s.fitqzmin, s.fitqzmax};
            Chart->MarkedAreaCount = 1;
            Chart->Marking = true;
        }
        PlotFitStep(hooks, s.fitasymmetry, d.DataCopy, *fitted, s.lambda);
    }
    Chart->MarkedAreaCount = 0;
    Chart->Marking = false;
}

bool TForm1::FitOrEvolutionRunning() const
{
    // The fit worker stays current until OnThreadTerminate has taken its results.
    return CurrentFitThread != nullptr || m_evolutionRunning;
}

void TForm1::StopWorkersAndRunTheirEnds()
{
    TMyThread* fit = CurrentFitThread;
    TEvolutionThread* evolution = m_evolutionRunning ? CurrentEvolutionThread : nullptr;
    // Both are asked first, so that their running steps end side by side.
    if (fit)
        Button11Click(FitStartStopFrame->Button11);
    if (evolution)
        Button26Click(EvolutionFrame->Button26);
    // The end handlers run here, each once its worker has ended, and no longer from the window's
    // queue, where they would come after whatever the caller does next. Waiting serves the
    // redraws the workers still hand over.
    if (fit) {
        fit->OnTerminate = nullptr;
        fit->WaitFor();
        OnThreadTerminate(fit);
    }
    if (evolution) {
        evolution->OnTerminate = nullptr;
        evolution->WaitFor();
        SaveEvolutionBest(evolution);
    }
}

void TForm1::ReleaseWorkerThreads()
{
    // From here on no redraw and no end handler touches the window.
    m_releasingWorkers = true;
    TMyThread* fit = CurrentFitThread;
    CurrentFitThread = nullptr;
    TEvolutionThread* evolution = CurrentEvolutionThread;
    CurrentEvolutionThread = nullptr;
    if (fit) {
        fit->OnTerminate = nullptr;
        fit->Terminate();
    }
    if (evolution) {
        evolution->OnTerminate = nullptr;
        evolution->Terminate();
    }
    // Each Free waits out the worker's running step, then ends and joins its draw thread.
    if (fit)
        fit->Free();
    if (evolution)
        evolution->Free();
    for (TMyThread* ended : m_endedFitThreads)
        ended->Free();
    m_endedFitThreads.clear();
}
