#include "console/ConsoleCalculations.h"

#include "engine/calc/CalcResult.h"
#include "engine/fit/OmbrixApi.h"
#include "engine/model/EScanMap.h"
#include "engine/model/OpticalConstants.h"

#include <algorithm>
#include <cstdio>
#include <string>

// Numbers are printed with printf on the console's thread, which runs in the C locale (main).

const EngineErrorRow EngineErrorTable[] = {
    {2, "Error: Wrong data points in measurement. Please remove all data points that fulfill the "
        "condition qz/2/k0 > 1."},
    {3, "Error: Script Compilation"},
    {4, "Error: Script Execution"},
    {5, "Error: Unknown Error"},
    {0, nullptr},
};

void PrintErrorText(int code)
{
    for (const EngineErrorRow* row = EngineErrorTable; row->code != 0; ++row) {
        if (row->code == code)
            std::fputs(row->text, stderr);
    }
}

namespace
{

// The line that stands in place of a result on standard output; flushed first, so that it comes
// before the reason on standard error when both go to one terminal or file.
void PrintErrorLine()
{
    std::fputs("#error\n", stdout);
    std::fflush(stdout);
}

void ReportFailure(int code)
{
    PrintErrorLine();
    PrintErrorText(code);
}

// A request the action cannot compute: no result, as for a failed calculation, and the reason on
// standard error.
void ReportBadRequest(const std::string& message)
{
    PrintErrorLine();
    std::fprintf(stderr, "%s\n", message.c_str());
}

// The measured data set named by `activedatasetindex`, its qz shifted by its qz translation.
bool CopyActiveDataSet(const CStateHandler& state, CDataSet& set)
{
    if (CopyActiveDataSetAtShiftedQz(state, set))
        return true;
    ReportBadRequest("Error: activedatasetindex " + std::to_string(state.activedatasetindex) +
                     " names no data set");
    return false;
}

// The points of -refl and -dicrefl: numberofpoints qz values from 0 to qzmax, or the measured
// ones.
bool BuildQzDataSet(const CStateHandler& state, CDataSet& set)
{
    if (state.usemeasurementqz)
        return CopyActiveDataSet(state, set);
    const int n = state.numberofpoints;
    // One point has no step (0 / 0), and a negative count no points.
    if (n == 1 || n < 0) {
        ReportBadRequest("Error: numberofpoints must be 0 or at least 2");
        return false;
    }
    for (int i = 0; i < n; ++i)
        set.qz.Add(double(i) / double(n - 1) * state.qzmax);
    return true;
}

} // namespace

void RunReflectivity(CStateHandler& state)
{
    // The script runs once first; what it writes back (energy, epsilon, resolution,
    // energyscan_qz) stays in the state for this and every later action.
    StartScriptDLL(&state);
    CDataSet set;
    if (!BuildQzDataSet(state, set))
        return;
    const int result = CalcReflectivityDLL(&set, &state);
    if (result != CalcSuccess) {
        ReportFailure(result);
        return;
    }
    for (int i = 0; i < set.qz.Count(); ++i)
        std::printf("%e %e\n", set.qz[i], set.R0[i]);
}

void RunDichroicReflectivity(CStateHandler& state)
{
    CDataSet set;
    if (!BuildQzDataSet(state, set))
        return;
    const int result = CalcAsymmetryDLL(&set, &state);
    if (result != CalcSuccess) {
        ReportFailure(result);
        return;
    }
    for (int i = 0; i < set.qz.Count(); ++i)
        std::printf("%e %e %e\n", set.qz[i], set.Rp[i], set.Rm[i]);
}

void RunEnergyScan(CStateHandler& state)
{
    state.materials.Clear();
    if (!LoadOpticalConstantsForLayers(state)) {
        std::printf("You need .db-files or .e-files for all layers\n");
        return;
    }
    if (state.magnetizationmode != 0 && !AllMaterialsHaveMTables(state.materials)) {
        std::printf("You need .m-files or .e files for all layers\n");
        return;
    }
    double lower = -1e100;
    double upper = 1e100;
    CommonEnergyRange(state, lower, upper);
    lower = std::max(lower, state.engscanmin);
    upper = std::min(upper, state.engscanmax);

    CDataSet set;
    if (!state.usemeasurementqz) {
        if (state.numberofpoints < 0) {
            ReportBadRequest("Error: numberofpoints must not be negative");
            return;
        }
        const double step = (upper - lower) / double(state.numberofpoints);
        // The list ends only when the energy grows by every step.
        for (double e = lower; e <= upper;) {
            set.qz.Add(state.engscanqz);
            set.eng.Add(e);
            const double next = e + step;
            if (!(next > e)) {
                ReportBadRequest("Error: the energy step of the scan is not positive");
                return;
            }
            e = next;
        }
    } else {
        if (!CopyActiveDataSet(state, set))
            return;
        if (set.eng.Count() != set.qz.Count()) {
            std::printf("Error: No energy values loaded. Either load dataset with energy values "
                        "or use no dataset.\n");
            return;
        }
    }
    if (set.R0.Count() != set.qz.Count())
        set.R0.SetSize(set.qz.Count(), 1.0);

    const int result = CalcEScanParallelDLL(&set, &state);
    if (result != CalcSuccess) {
        ReportFailure(result);
        return;
    }
    for (int i = 0; i < set.qz.Count(); ++i)
        std::printf("%e %e %e\n", set.eng[i], set.qz[i], set.R0[i]);
}

void RunReflectivityMap(CStateHandler& state, MapParameters& parameters)
{
    switch (CheckMapGridSize(parameters)) {
    case MapGridSize::TooFewPoints:
        ReportBadRequest("Error: a map needs at least 2 points along each axis");
        return;
    case MapGridSize::TooManyPoints:
        ReportBadRequest("Error: the map has too many points");
        return;
    case MapGridSize::Fits:
        break;
    }
    const int n1 = parameters.n1;
    const int n2 = parameters.n2;
    CDataSet set;
    const int result = RunEScanMap(state, parameters, set, CalcEScanParallelDLL);
    if (result != CalcSuccess) {
        ReportFailure(result);
        return;
    }
    const int points = std::min({set.qz.Count(), set.eng.Count(), set.R0.Count()});
    for (int i = 0; i < n2; ++i) {
        for (int j = 0; j < n1; ++j) {
            const int k = i * n1 + j;
            if (k < points)
                std::printf("%e %e %e\n", set.eng[k], set.qz[k], set.R0[k]);
        }
        std::printf("\n");
    }
}
