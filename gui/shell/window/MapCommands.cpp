// "Calculate && Save" of "Map Calculations" (the reflectivity over an energy-by-qz grid, written
// to map.txt) and the web-server button of "Miscellaneous Settings".

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/calc/CalcResult.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/EScanMap.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/CLocale.h"

#include <QSaveFile>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace tk;

namespace
{

// One field of map.txt: "%15e " in the C locale (the caller holds a CLocaleScope).
void AppendField(std::string& text, double value)
{
    char field[64];
    const int n = std::snprintf(field, sizeof field, "%15e ", value);
    if (n > 0)
        text.append(field, std::size_t(n) < sizeof field ? std::size_t(n) : sizeof field - 1);
}

// The table of map.txt: the energies in the first line after the corner "0.", then one line per
// qz value with the qz value and the reflectivity at each energy. The grid holds n1 x n2 points,
// energy running fastest.
std::string MapTable(const CDataSet& grid, int n1, int n2)
{
    // The caller checked qz and eng; R0 is the engine's, read only as far as it reaches.
    auto r0 = [&grid](int k) {
        return k < grid.R0.Count() ? grid.R0[k] : std::numeric_limits<double>::quiet_NaN();
    };
    CLocaleScope cLocale;
    std::string text = "   0.          ";
    for (int j = 0; j < n1; ++j)
        AppendField(text, grid.eng[j]);
    text += '\n';
    for (int i = 0; i < n2; ++i) {
        AppendField(text, grid.qz[i * n1]);
        for (int j = 0; j < n1; ++j)
            AppendField(text, r0(i * n1 + j));
        text += '\n';
    }
    return text;
}

// Replaces map.txt in the current directory only when every byte arrived; an older file stays
// as it was otherwise.
bool WriteMapFile(const std::string& text)
{
    QSaveFile file(QStringLiteral("map.txt"));
    bool written = file.open(QIODevice::WriteOnly);
    if (written)
        written = file.write(text.data(), static_cast<qint64>(text.size())) ==
                  static_cast<qint64>(text.size());
    written = written && file.commit();
    if (!written)
        file.cancelWriting();
    return written;
}

} // namespace

void TForm1::CalculateMapClick(TObject*)
{
    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return;
    SetCurrentDir(WorkingDirectory);
    if (!CheckMaterialFiles(state))
        return;
    MapParameters& map = state.mapparameters;
    double emin = 0.0;
    double emax = 0.0;
    CommonEnergyRange(state, emin, emax);
    if (emin > map.min1)
        map.min1 = emin;
    if (emax < map.max1)
        map.max1 = emax;

    CDataSet grid;
    BuildEScanMapGrid(map, grid);
    // The grid stays empty when it would not fit one curve; the table below reads n1 x n2
    // points.
    const std::int64_t points = std::int64_t(map.n1) * std::int64_t(map.n2);
    if (map.n1 < 2 || map.n2 < 2 || grid.qz.Count() != points || grid.eng.Count() != points) {
        ShowMessage("Error: Map parameters incorrect");
        return;
    }
    // A point outside the tables is skipped by the engine and keeps NaN ("nan" in the file).
    grid.R0.SetSize(grid.qz.Count(), std::numeric_limits<double>::quiet_NaN());

    const int result = CalcEScanParallelDLL(&grid, &state);
    if (result != CalcSuccess) {
        std::fputs("#error\n", stdout);
        std::fflush(stdout);
        // Result 5 also stands for settings that cannot give a curve, or a point that gives no
        // finite reflectivity: the engine names them, as the console does. The parallel scan
        // leaves the state as it was: it explains a script failure and the point.
        ShowEngineError(
            result, result == CalcException
                        ? CalculationProblem(state, state, grid, CalculationKind::EnergyScan, false)
                        : ScriptFailureReason(result, state, &grid.eng));
        return;
    }
    if (!WriteMapFile(MapTable(grid, map.n1, map.n2))) {
        ShowMessage("Error: Could not write to file map.txt\n");
        return;
    }
    ShowTableUseWarnings(state, std::vector<double>(grid.eng.begin(), grid.eng.end()));
}

void TForm1::StartWebserverClick(TObject*)
{
    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return;
    // The engine keeps a copy; its result says nothing.
    StartWebserver(&state);
}
