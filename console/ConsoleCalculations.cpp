#include "console/ConsoleCalculations.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/NonFinitePoint.h"
#include "engine/calc/Script.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/EScanMap.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/TableNotices.h"
#include "engine/numbers/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

// Numbers are printed with printf on the console's thread, which runs in the C locale (main).

namespace
{

// The calculation actions' standard output is data for plotting programs: the lines with which
// the table loaders report their progress go to standard error, so that they cannot be read as
// data.
std::FILE* TableProgress()
{
    return stderr;
}

} // namespace

const EngineErrorRow EngineErrorTable[] = {
    {CalcAngleCriterion, "Error: Wrong data points in measurement. Please remove all data points "
                         "that fulfill the condition qz/2/k0 > 1."},
    {CalcScriptCompilation, "Error: Script Compilation"},
    {CalcScriptExecution, "Error: Script Execution"},
    {CalcException, "Error: Unknown Error"},
    // No point of the calculation lies inside the optical-constant tables.
    {CalcMissingTables, "Error: Check if you chose the right energy!"},
    {0, nullptr},
};

void PrintErrorText(int code)
{
    for (const EngineErrorRow* row = EngineErrorTable; row->code != 0; ++row) {
        if (row->code == code)
            std::fputs(row->text, stderr);
    }
}

void ReportTableUse(const CStateHandler& state, const std::vector<double>& energies,
                    const char* what)
{
    const std::vector<std::string> lines = TableUseWarnings(state, energies, what);
    if (!lines.empty())
        std::fflush(stdout);
    for (const std::string& line : lines)
        std::fprintf(stderr, "%s\n", line.c_str());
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

} // namespace

std::string ScriptFailureReason(const CStateHandler& state, CalculationKind kind,
                                const CVector<double>* energies)
{
    try {
        return ScriptFailureMessage(state, energies, kind);
    } catch (...) {
        // Only the explanation is lost; the failure itself has been reported.
        return {};
    }
}

namespace
{

// A calculation of `points` that returned `code`: "#error" and the code's text. Result 5 also
// stands for settings that cannot give a curve, and 3 and 4 for a script that did not compile or
// failed: the setting at fault, or the interpreter's message, goes on the next line; when neither
// is at fault, result 5 names the first point whose reflectivity is not finite. `state`: the
// state before the calculation. True when the last line written is ended (the code's text itself
// has no line end).
bool ReportFailure(int code, const CStateHandler& state, CalculationKind kind,
                   const CDataSet& points, bool dichroic = false)
{
    PrintErrorLine();
    PrintErrorText(code);
    if (code != CalcException && code != CalcScriptExecution && code != CalcScriptCompilation)
        return false;
    const bool energyScan = kind == CalculationKind::EnergyScan;
    std::string why = code == CalcException ? CalculationSettingsProblem(state, kind) : "";
    if (why.empty())
        why = ScriptFailureReason(state, kind, energyScan ? &points.eng : nullptr);
    if (why.empty() && code == CalcException)
        why = NonFinitePointProblem(state, points, kind, dichroic);
    if (why.empty())
        return false;
    std::fprintf(stderr, "\n%s\n", why.c_str());
    return true;
}

// A request the action cannot compute: no result, as for a failed calculation, and the reason on
// standard error.
void ReportBadRequest(const std::string& message)
{
    PrintErrorLine();
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Names on standard error every material whose table could not be loaded.
void ReportMissingTables(const CStateHandler& state)
{
    if (state.mode == 1) {
        for (const ElementLayerSystem& system : state.elementsystems)
            if (FindMaterialConstants(system.element, state.materials, 1) < 0)
                std::fprintf(stderr, "Error: %s.cff could not be read\n", system.element.CStr());
        return;
    }
    for (int i = 0; i < state.layers.Count(); ++i) {
        const CString& name = state.layers[i].layer_db;
        if (FindMaterialConstants(name, state.materials, 0) < 0)
            std::fprintf(stderr, "Error: layer %i: neither %s.e nor %s.db could be read\n", i,
                         name.CStr(), name.CStr());
    }
}

// How an action tells that it has no result: -escan with its text on standard output, the
// curve actions and the map with "#error" there and their text on standard error.
enum class Refusal { TextOnOutput, ErrorLine };

// A magnetic state takes its magnetic constants from the .m tables (or the .e files): without
// them every layer would be computed as not magnetic, Rp equal to Rm.
bool MagneticTablesPresent(const CStateHandler& state, Refusal refusal)
{
    if (state.magnetizationmode == 0 || AllMaterialsHaveMTables(state.materials))
        return true;
    const char* const text = "You need .m-files or .e files for all layers\n";
    if (refusal == Refusal::TextOnOutput) {
        std::fputs(text, stdout);
        return false;
    }
    PrintErrorLine();
    std::fputs(text, stderr);
    return false;
}

// With `ocautomatic` the layers take their constants from the tables at the state's energy: the
// tables are loaded first, as the energy scans do.
bool LoadTablesForCurve(CStateHandler& state)
{
    if (state.ocautomatic == 0)
        return true;
    if (!LoadOpticalConstantsForLayers(state, TableProgress())) {
        PrintErrorLine();
        std::fputs("Error: You need .db-files or .e-files for all layers\n", stderr);
        ReportMissingTables(state);
        return false;
    }
    return MagneticTablesPresent(state, Refusal::ErrorLine);
}

// Points of an energy scan or map that lie outside the tables are skipped by the scan and keep
// what the console put there: NaN, printed as "nan", never a value that looks computed.
void PresetSkippedPoints(CDataSet& set)
{
    set.R0.Clear();
    set.R0.SetSize(set.qz.Count(), std::numeric_limits<double>::quiet_NaN());
}

void ReportSkippedPoints(const CDataSet& set)
{
    // A point whose qz or energy is NaN gets NaN from the scan itself: it is no point outside the
    // tables.
    const auto placed = [&set](int i) {
        return i < set.qz.Count() && !std::isnan(set.qz[i]) && i < set.eng.Count() &&
               !std::isnan(set.eng[i]);
    };
    int skipped = 0;
    for (int i = 0; i < set.R0.Count(); ++i)
        if (std::isnan(set.R0[i]) && placed(i))
            ++skipped;
    if (skipped > 0)
        std::fprintf(stderr,
                     "# %i of %i points lie outside the energy range of the optical-constant "
                     "tables and were not computed (printed as nan)\n",
                     skipped, set.R0.Count());
}

bool FiniteSetting(const char* key, double value)
{
    if (std::isfinite(value))
        return true;
    ReportBadRequest(std::string("Error: ") + key + " = " + SettingText(value) +
                     " is not a finite number");
    return false;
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
    if (!FiniteSetting("qzmax", state.qzmax))
        return false;
    // Sized once: grown point by point, a long curve was copied and its new room cleared at every
    // step of the growth, which cost a large run more than its reflectivities.
    set.qz.SetSize(n, 0.0);
    for (int i = 0; i < n; ++i)
        set.qz[i] = double(i) / double(n - 1) * state.qzmax;
    return true;
}

// The value of a -map request that made its scan fail, on its own line of standard error: an
// energy of 0 or below has no wavelength (result 5), and a qz above twice the wave number fails
// the angle criterion (result 2). `parameters` holds the energy range as the map clamped it to the
// tables.
// `lineEnded`: whether the failure's report ended its last line.
void ReportMapValueAtFault(int code, const MapParameters& parameters, bool lineEnded)
{
    const char* start = lineEnded ? "" : "\n";
    if (code == CalcException && (!(parameters.min1 > 0.0) || !(parameters.max1 > 0.0)))
        std::fprintf(
            stderr,
            "%sError: -map energies run from %s to %s eV (min1 and max1 within the tables' "
            "range): an energy of 0 or below has no wavelength\n",
            start, SettingText(parameters.min1).c_str(), SettingText(parameters.max1).c_str());
    else if (code == CalcAngleCriterion)
        std::fprintf(stderr,
                     "%sError: -map qz runs from %s to %s 1/Angstrom (min2 and max2): a qz above "
                     "2 k0 at the map's energies is no reflection\n",
                     start, SettingText(parameters.min2).c_str(),
                     SettingText(parameters.max2).c_str());
}

// A curve at the state's energy takes its constants from the tables only with `ocautomatic`.
void ReportCurveTableUse(const CStateHandler& state)
{
    if (state.ocautomatic != 0)
        ReportTableUse(state, {WavelengthToEnergyValue(state.lambda)});
}

} // namespace

bool RunReflectivity(CStateHandler& state)
{
    // The script runs once first; what it writes back (energy, epsilon, resolution,
    // energyscan_qz) stays in the state for this and every later action.
    StartScriptDLL(&state);
    if (!LoadTablesForCurve(state))
        return false;
    CDataSet set;
    if (!BuildQzDataSet(state, set))
        return false;
    // The calculation changes the state (script, constants); a failure is explained from this.
    const CStateHandler before = state;
    const int result = CalcReflectivityDLL(&set, &state);
    if (result != CalcSuccess) {
        ReportFailure(result, before, CalculationKind::AngleScan, set);
        return false;
    }
    ReportCurveTableUse(before);
    for (int i = 0; i < set.qz.Count(); ++i)
        std::printf("%e %e\n", set.qz[i], set.R0[i]);
    return true;
}

bool RunDichroicReflectivity(CStateHandler& state)
{
    if (!LoadTablesForCurve(state))
        return false;
    CDataSet set;
    if (!BuildQzDataSet(state, set))
        return false;
    const CStateHandler before = state;
    const int result = CalcAsymmetryDLL(&set, &state);
    if (result != CalcSuccess) {
        ReportFailure(result, before, CalculationKind::AngleScan, set, true);
        return false;
    }
    ReportCurveTableUse(before);
    for (int i = 0; i < set.qz.Count(); ++i)
        std::printf("%e %e %e\n", set.qz[i], set.Rp[i], set.Rm[i]);
    return true;
}

bool RunEnergyScan(CStateHandler& state)
{
    state.materials.Clear();
    if (!LoadOpticalConstantsForLayers(state, TableProgress())) {
        std::printf("You need .db-files or .e-files for all layers\n");
        ReportMissingTables(state);
        return false;
    }
    if (!MagneticTablesPresent(state, Refusal::TextOnOutput))
        return false;
    double lower = -1e100;
    double upper = 1e100;
    CommonEnergyRange(state, lower, upper);
    CDataSet set;
    if (!state.usemeasurementqz) {
        if (!FiniteSetting("engscanmin", state.engscanmin) ||
            !FiniteSetting("engscanmax", state.engscanmax) ||
            !FiniteSetting("engscanqz", state.engscanqz))
            return false;
        lower = std::max(lower, state.engscanmin);
        upper = std::min(upper, state.engscanmax);
        // The scan of such a range has no point and prints nothing; it is said why.
        if (state.engscanmin > state.engscanmax)
            std::fprintf(stderr,
                         "Warning: the energy scan is empty: engscanmin = %s lies above "
                         "engscanmax = %s\n",
                         SettingText(state.engscanmin).c_str(),
                         SettingText(state.engscanmax).c_str());
        if (state.numberofpoints < 0) {
            ReportBadRequest("Error: numberofpoints must not be negative");
            return false;
        }
        const double step = (upper - lower) / double(state.numberofpoints);
        // The list ends only when the energy grows by every step.
        for (double e = lower; e <= upper;) {
            set.qz.Add(state.engscanqz);
            set.eng.Add(e);
            const double next = e + step;
            if (!(next > e)) {
                ReportBadRequest("Error: the energy step of the scan is not positive");
                return false;
            }
            e = next;
        }
    } else {
        if (!CopyActiveDataSet(state, set))
            return false;
        if (set.eng.Count() != set.qz.Count()) {
            std::printf("Error: No energy values loaded. Either load dataset with energy values "
                        "or use no dataset.\n");
            return false;
        }
    }
    PresetSkippedPoints(set);

    const int result = CalcEScanParallelDLL(&set, &state);
    if (result != CalcSuccess) {
        // The parallel scan leaves the state as it was.
        ReportFailure(result, state, CalculationKind::EnergyScan, set);
        return false;
    }
    ReportSkippedPoints(set);
    ReportTableUse(state, std::vector<double>(set.eng.begin(), set.eng.end()));
    for (int i = 0; i < set.qz.Count(); ++i)
        std::printf("%e %e %e\n", set.eng[i], set.qz[i], set.R0[i]);
    return true;
}

bool RunReflectivityMap(CStateHandler& state, MapParameters& parameters)
{
    switch (CheckMapGridSize(parameters)) {
    case MapGridSize::TooFewPoints:
        ReportBadRequest("Error: a map needs at least 2 points along each axis (n1 = " +
                         std::to_string(parameters.n1) + ", n2 = " + std::to_string(parameters.n2) +
                         ")");
        return false;
    case MapGridSize::TooManyPoints:
        ReportBadRequest(
            "Error: the map has too many points (n1 = " + std::to_string(parameters.n1) +
            ", n2 = " + std::to_string(parameters.n2) + ")");
        return false;
    case MapGridSize::Fits:
        break;
    }
    if (!FiniteSetting("-map min1", parameters.min1) ||
        !FiniteSetting("-map max1", parameters.max1) ||
        !FiniteSetting("-map min2", parameters.min2) ||
        !FiniteSetting("-map max2", parameters.max2))
        return false;
    // The map loads the tables itself; the magnetic ones are checked as -escan checks them.
    if (state.magnetizationmode != 0 && LoadOpticalConstantsForLayers(state, TableProgress()) &&
        !MagneticTablesPresent(state, Refusal::ErrorLine))
        return false;
    const int n1 = parameters.n1;
    const int n2 = parameters.n2;
    CDataSet set;
    EScanMapRefusal refusal = EScanMapRefusal::None;
    const int result = RunEScanMap(
        state, parameters, set,
        [](CDataSet* grid, CStateHandler* s) {
            PresetSkippedPoints(*grid);
            return CalcEScanParallelDLL(grid, s);
        },
        TableProgress(), &refusal);
    if (refusal == EScanMapRefusal::Grid) {
        // The grid's own message (a map too large for the memory) is the whole reason: its line
        // is ended, and the text of missing tables, which share its result code, is not added.
        PrintErrorLine();
        std::fputs("\n", stderr);
        return false;
    }
    if (result != CalcSuccess) {
        const bool lineEnded = ReportFailure(result, state, CalculationKind::EnergyScan, set);
        ReportMapValueAtFault(result, parameters, lineEnded);
        return false;
    }
    ReportSkippedPoints(set);
    ReportTableUse(state, std::vector<double>(set.eng.begin(), set.eng.end()));
    const int points = std::min({set.qz.Count(), set.eng.Count(), set.R0.Count()});
    for (int i = 0; i < n2; ++i) {
        for (int j = 0; j < n1; ++j) {
            const int k = i * n1 + j;
            if (k < points)
                std::printf("%e %e %e\n", set.eng[k], set.qz[k], set.R0[k]);
        }
        std::printf("\n");
    }
    return true;
}
