// The evolutionary fit of the "Evolution" box: start, stop, the "Draw" choice and the end
// handler that saves the best states.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/fit/FitThreads.h"
#include "gui/shell/script/MemoSink.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/Script.h"
#include "engine/fit/Evolution.h"
#include "engine/fit/FitTypeCalculation.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/StateFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

using namespace tk;

namespace
{

// The breeding of a generation stays inside the population: 1 to 65536 individuals, at least one
// parent, the elite within the population and the parent ranks offset .. offset + parents - 1
// below it (counts as the engine truncates them).
bool EvolutionSettingsFit(const CStateHandler& s)
{
    const double n = s.evo_population;
    if (!(n >= 1 && n <= kStateFileMaxPopulation))
        return false;
    const double elite = std::trunc(s.evo_elite * n / 100.0);
    const double parents = std::trunc(s.evo_parents * n / 100.0);
    if (!(elite >= 0 && elite <= n && parents >= 1))
        return false;
    const double offset = s.evo_takeeliteasparents ? 0.0 : elite;
    return offset + parents <= n;
}

// The "Directory" text as a folder: relative to the working directory, created when missing.
// Empty for an empty text (nothing is saved).
std::string ResultDirectory(const std::string& text)
{
    if (text.empty())
        return "";
    std::filesystem::path folder(text);
    if (folder.is_relative())
        folder = std::filesystem::path(WorkingDirectory) / folder;
    std::error_code ignored;
    // A folder that cannot be made shows when the first state cannot be written into it.
    std::filesystem::create_directories(folder, ignored);
    return folder.lexically_normal().string();
}

} // namespace

void TForm1::Button17Click(TObject*)
{
    // A new evolution replaces (and destroys) the engine's current one.
    if (m_evolutionRunning)
        return;
    // The tables are looked for beside the state, as the fit's Start looks for them.
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    if (!EvolutionSettingsFit(local)) {
        ShowMessage("Error: Evolution parameters incorrect");
        return;
    }
    // The script before calculation once; what it changes stays in the state the evolution
    // starts from.
    {
        MemoSink sink(ScriptWindow ? ScriptWindow->Memo1 : nullptr);
        CScript script(&local, 1);
        if (script.SetupScript(&sink, nullptr) == CalcSuccess)
            script.RunScriptStart();
    }
    // The evolution rates its active data set alone: the fit's check on that one set, which
    // must exist.
    const int active = local.activedatasetindex;
    if (active < 0 || active >= local.datasets.Count()) {
        ShowMessage("Error: dataset contains no data");
        return;
    }
    {
        CStateHandler probe = local;
        for (int i = 0; i < probe.datasets.Count(); ++i)
            probe.datasets[i].active = i == active ? 1 : 0;
        if (!CheckFitDataSets(probe))
            return;
    }
    // The energy scans take their optical constants from the tables, and so does a state whose
    // constants follow the energy: the tables are loaded here, as the fit's Start loads them, or
    // a state opened before any calculation rates every individual without them.
    const bool scan =
        local.fitasymmetry == FitEnergyScan || local.fitasymmetry == FitDichroicEnergyScan;
    if ((scan || local.ocautomatic != 0) && !CheckMaterialFiles(local))
        return;
    // The fit's start check on the evolution's one data set, from the start values.
    if (!CheckFitStart(local, active, "evolution"))
        return;
    // Every generation calculates at the same energies: what the tables leave out is told once.
    if (scan || local.ocautomatic != 0) {
        CStateHandler rated = local;
        for (int i = 0; i < rated.datasets.Count(); ++i)
            rated.datasets[i].active = i == active ? 1 : 0;
        ShowTableUseWarnings(rated, FitEnergies(rated), scan ? "points" : "data sets");
    }

    const std::string folder = ResultDirectory(EvolutionFrame->Edit32->Text());
    if (CurrentEvolutionThread) {
        CurrentEvolutionThread->Free();
        CurrentEvolutionThread = nullptr;
    }
    TDrawThread* draw = CreateDrawThread();
    if (!draw)
        return;
    EvolutionFrame->Button17->SetEnabled(false);
    EvolutionDrawIndex = EvolutionFrame->RadioGroup8->ItemIndex();
    auto* worker = new TEvolutionThread(&local, draw, EvolutionDrawIndex, folder);
    DebugFrame->Memo1->Lines()->Add("current directory: " + WorkingDirectory);
    CurrentEvolutionThread = worker;
    m_evolutionRunning = true;
    worker->SetPriority(tpIdle);
    worker->OnTerminate = [this](TObject* sender) { SaveEvolutionBest(sender); };
    worker->Resume();
}

void TForm1::Button26Click(TObject*)
{
    // The worker ends after the generation it is running; an ended one takes no notice.
    if (CurrentEvolutionThread)
        CurrentEvolutionThread->Terminate();
}

void TForm1::RadioGroup8Click(TObject*)
{
    EvolutionDrawIndex = EvolutionFrame->RadioGroup8->ItemIndex();
}

void TForm1::SaveEvolutionBest(TObject* Sender)
{
    auto* worker = dynamic_cast<TEvolutionThread*>(Sender);
    if (!worker || m_releasingWorkers)
        return;
    // The draw thread ends first; a redraw it has queued runs now, never after the results.
    worker->DrawThread->Finish();
    m_evolutionRunning = false;
    EvolutionFrame->Button17->SetEnabled(true);

    CEvolution* evolution = nullptr;
    EvolutionGetEvolutionDLL(&evolution);
    // Nothing was rated when the worker stopped before its first generation.
    if (!evolution || evolution->order.Count() == 0)
        return;

    // The best individual of the last generation, whether or not it was handed over.
    const int best = evolution->order[0];
    TDrawThread& draw = *worker->DrawThread;
    draw.HandOver = hoDrawing;
    draw.StateCopy = evolution->population[best];
    draw.DataCopy = evolution->datasets[best];
    draw.ErrorValue = evolution->fitness[best];
    draw.ShowFitness = EvolutionDrawIndex == 1;
    if (draw.ShowFitness) {
        draw.WorstHistory = evolution->worsthistory;
        draw.BestHistory = evolution->besthistory;
        draw.MeanHistory = evolution->meanhistory;
    }
    RedrawProgress(draw);
    draw.HandOver = hoIdle;

    if (worker->ResultDirectory.empty())
        return;
    // The ten best at most, best first: "evostate0.all" is the individual just shown.
    const int n = std::min({10, evolution->population.Count(), evolution->order.Count()});
    for (int i = 0; i < n; ++i) {
        const int individual = evolution->order[i];
        if (individual < 0 || individual >= evolution->population.Count())
            continue;
        const std::string name = IncludeTrailingPathDelimiter(worker->ResultDirectory) +
                                 "evostate" + IntToStr(i) + ".all";
        if (!WriteStateFile(evolution->population[individual], name.c_str())) {
            ShowMessage("Error: Could not write to file " + name);
            return;
        }
    }
}
