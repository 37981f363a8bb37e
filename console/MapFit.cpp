#include "console/MapFit.h"

#include "console/ConsoleCalculations.h"
#include "console/ConsoleFits.h"
#include "console/ConsoleOutput.h"
#include "console/FitChecks.h"
#include "engine/calc/CalcResult.h"
#include "engine/fit/ComparedPoints.h"
#include "engine/fit/MultiFit.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/FileReplacement.h"
#include "engine/model/FitVariableApplication.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/StateFile.h"
#include "engine/model/TextInput.h"
#include "engine/numbers/Units.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// printf into a string of any length (the console's thread runs in the C locale, main).
template <class... Args> std::string Format(const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(std::size_t(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(std::size_t(std::max(length, 0)));
    return text;
}

// Stable reordering of a CVector by a comparison.
template <class Less> void StableSort(CVector<CDataSet>& sets, Less less)
{
    std::vector<CDataSet> ordered(sets.begin(), sets.end());
    std::stable_sort(ordered.begin(), ordered.end(), less);
    for (int i = 0; i < sets.Count(); ++i)
        sets[i] = ordered[std::size_t(i)];
}

// Sorts the points of a scan by one of its curves, the listed curves moving with it. A key that
// is NaN (a value that gives no number) sorts after all others: compared as it is, it would be
// neither before nor after any point, and the others would lose their order around it.
void SortPoints(const CVector<double>& key, std::initializer_list<CVector<double>*> with)
{
    const int n = key.Count();
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&key](int a, int b) {
        return key[a] < key[b] || (!std::isnan(key[a]) && std::isnan(key[b]));
    });
    for (CVector<double>* curve : with) {
        if (curve->Count() != n)
            continue;
        const CVector<double> old = *curve;
        for (int i = 0; i < n; ++i)
            (*curve)[i] = old[order[std::size_t(i)]];
    }
}

// What a line of a map file gives.
enum class MapLineKind {
    Point,        // three numbers, each ending at a blank or at the end of the line
    NoNumbers,    // fewer than three numbers at its start
    NumberRunsOn, // a number runs into a character other than a blank
};

struct MapLineRead {
    MapLineKind kind = MapLineKind::NoNumbers;
    double E = 0.0, q = 0.0, R = 0.0;
    char letter = '\0';           // the line's letter, '\0' when it holds none
    const char* number = nullptr; // which number runs on: "energy", "qz" or "reflectivity"
    std::string text;             // that number with the characters it runs into
};

bool EndsANumber(char c)
{
    return c == '\0' || std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads "%lf %lf %lf %c". A number is taken only whole: one that runs into a letter, such as
// "5.17l602e-02" or "5.171602e-02x", would otherwise read as its start, the rest taken as the
// letter or lost.
MapLineRead ParseMapLine(const std::string& line)
{
    MapLineRead read;
    int ends[3] = {0, 0, 0};
    if (std::sscanf(line.c_str(), "%lf%n %lf%n %lf%n", &read.E, &ends[0], &read.q, &ends[1],
                    &read.R, &ends[2]) < 3)
        return read;
    static const char* const kNames[] = {"energy", "qz", "reflectivity"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = std::size_t(ends[i]);
        if (EndsANumber(line[end]))
            continue;
        std::size_t begin = end;
        while (begin > 0 && !EndsANumber(line[begin - 1]))
            --begin;
        std::size_t after = end;
        while (after < line.size() && !EndsANumber(line[after]))
            ++after;
        read.kind = MapLineKind::NumberRunsOn;
        read.number = kNames[i];
        read.text = line.substr(begin, std::min<std::size_t>(after - begin, 40));
        for (char& c : read.text)
            if (!std::isprint(static_cast<unsigned char>(c)))
                c = '?';
        return read;
    }
    read.kind = MapLineKind::Point;
    std::size_t at = std::size_t(ends[2]);
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
        ++at;
    if (at < line.size())
        read.letter = line[at];
    return read;
}

bool IsMapLetter(char c)
{
    return c == 's' || c == 'p' || c == 'v' || c == 'h' || c == 'l' || c == 'r';
}

// A letter as a message shows it: itself when it prints, else its code.
std::string LetterText(char c)
{
    if (std::isprint(static_cast<unsigned char>(c)))
        return std::string(1, c);
    return Format("the character %i", int(static_cast<unsigned char>(c)));
}

// Lines of one odd kind are named one by one up to this many, the rest by their count: a map of
// many thousand such lines would otherwise bury the rest of the run's output.
constexpr int kOddLinesNamed = 10;

double LayerValue(const CStateHandler& state, int layer, double Schicht<double>::*field)
{
    return layer < state.layers.Count() ? state.layers[layer].*field : kNaN;
}

double Deviation(const CStateHandler& state, int i)
{
    return i < state.fitvariables.Count() ? state.fitvariables[i].stddev : kNaN;
}

const char* FitVariableLineFormat(int kind)
{
    switch (kind) {
    case FitThickness:
        return "Fit thickness %i\n";
    case FitDelta:
        return "Fit delta %i\n";
    case FitBeta:
        return "Fit beta %i\n";
    case FitSigma:
        return "Fit sigma %i\n";
    case FitMeasMult:
        return "Fit measurement multiplicator %i\n";
    default:
        return nullptr;
    }
}

constexpr const char* kSummaryFiles[] = {"summary/plot.gp", "summary/refl.txt"};

// A long map fit is not to be lost at its end: an existing summary folder whose files could not
// be replaced is refused before anything is written.
void RefuseSummaryThatCannotBeWritten()
{
    std::error_code error;
    if (!std::filesystem::is_directory("summary", error))
        return;
    for (const char* name : kSummaryFiles) {
        if (CanReplaceFile(name))
            continue;
        std::fflush(stdout);
        // The old first line names plot.gp: it stands only where plot.gp is the file refused.
        if (std::string_view(name) == kSummaryFiles[0])
            std::fputs("Error: Could not open for summary/plot.gp\n", stderr);
        std::fprintf(stderr,
                     "Error: %s cannot be written; nothing is fitted, and test.all and summary/ "
                     "are left as they were\n",
                     name);
        throw ConsoleExit{1};
    }
}

// The map's energy scans survive only in test.all: a run that cannot write it is refused before
// anything is written.
void RefuseTestAllThatCannotBeWritten()
{
    if (CanReplaceFile("test.all"))
        return;
    std::fflush(stdout);
    std::fputs("Error: could not write test.all; nothing is fitted, and summary/ is left as it "
               "was\n",
               stderr);
    throw ConsoleExit{1};
}

// The summary folder is made before any fit, so that a long map fit is not lost at its end. True
// when this call made it.
bool EnsureSummaryFolder()
{
    std::error_code error;
    const bool made = std::filesystem::create_directory("summary", error);
    std::error_code ignored;
    if (std::filesystem::is_directory("summary", ignored))
        return made;
    std::string reason;
    if (std::filesystem::is_symlink("summary", ignored) &&
        !std::filesystem::exists("summary", ignored))
        reason = "summary is a symbolic link to nothing";
    else if (std::filesystem::exists("summary", ignored))
        reason = "summary is not a folder";
    else
        reason = "summary cannot be made: " + error.message();
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: Could not open for summary/plot.gp\nError: %s; nothing is fitted, and "
                 "test.all is left as it was\n",
                 reason.c_str());
    throw ConsoleExit{1};
}

// The summary folder that this run made: it goes again when the run ends without filling it,
// whatever ends the run, so that summary/ is as it was. Only that folder is removed, and only
// empty: the state's script runs before every calculation and may have put a file, a link or
// another folder in its place meanwhile, which is not the run's to remove.
class MadeSummaryFolder
{
public:
    explicit MadeSummaryFolder(bool made)
    {
        struct stat info = {};
        made_ = made && ::lstat("summary", &info) == 0 && S_ISDIR(info.st_mode);
        device_ = info.st_dev;
        inode_ = info.st_ino;
    }
    ~MadeSummaryFolder()
    {
        if (!made_ || filled_)
            return;
        // lstat: a link to a folder is no folder of the run's. rmdir removes an empty folder
        // only, never a file or a link.
        struct stat info = {};
        if (::lstat("summary", &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == device_ &&
            info.st_ino == inode_)
            ::rmdir("summary");
    }
    MadeSummaryFolder(const MadeSummaryFolder&) = delete;
    MadeSummaryFolder& operator=(const MadeSummaryFolder&) = delete;
    void Filled() { filled_ = true; }

private:
    bool made_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool filled_ = false;
};

// The chi-square passes over points that are no numbers: a scan without a finite point is fitted
// to nothing, however finite its chi-square.
bool HasFinitePoint(const CDataSet& scan)
{
    const int n = std::min(scan.qz.Count(), scan.R0.Count());
    for (int i = 0; i < n; ++i)
        if (std::isfinite(scan.qz[i]) && std::isfinite(scan.R0[i]))
            return true;
    return false;
}

// Refuses before anything is written a map none of whose qz scans lies inside the energy range
// of the tables, as the energy scan refuses such a range: no scan could take its constants.
void RefuseMapOutsideTables(const ReflectivityMapData& map)
{
    CStateHandler probe = *map.state;
    for (const CDataSet& scan : map.qzScans) {
        probe.lambda = EnergyToWavelength(scan.energy);
        if (SetOpticalConstantsAtEnergy(probe))
            return;
    }
    std::fflush(stdout);
    std::fputs("Error: Check if you chose the right energy!\n"
               "Error: no energy of Map.dat lies inside the energy range of the optical-constant "
               "tables\n",
               stderr);
    throw ConsoleExit{1};
}

} // namespace

void LoadMapFile(ReflectivityMapData& map, const char* fileName)
{
    // Only a regular file is read, and no line is buffered beyond the bound of state files: a
    // pipe would block the program and a device such as /dev/zero would fill its memory.
    auto buffer = std::make_unique<TextFileBuffer>();
    const TextFileBuffer::OpenResult opened = buffer->Open(fileName);
    if (opened != TextFileBuffer::OpenResult::Opened) {
        std::fflush(stdout);
        if (opened == TextFileBuffer::OpenResult::NotRegular)
            std::fprintf(stderr, "Error: %s is not a regular file\n", fileName);
        std::fputs("Error: Could not open file\n", stderr);
        throw ConsoleExit{1};
    }
    std::istream in(buffer.get());
    int points = 0;
    int lineNumber = 0;
    int linesWithoutNumbers = 0;
    int numbersRunningOn = 0;
    int unknownLetters = 0;
    // A first line without a letter is taken as sigma, the default polarisation.
    char letter = 's';
    std::string line;
    for (;;) {
        const LineRead read = ReadBoundedLine(in, line);
        if (read == LineRead::End)
            break;
        if (read != LineRead::Line) {
            std::fflush(stdout);
            if (read == LineRead::TooLong) {
                std::fprintf(stderr, "Error: %s line %i is longer than %zu characters\n", fileName,
                             lineNumber + 1, kMaxTextLineLength);
                if (line.find('\r') != std::string::npos)
                    ReportLoneCarriageReturns(fileName, "map file");
            } else
                std::fprintf(stderr, "Error: %s could not be read\n", fileName);
            throw ConsoleExit{1};
        }
        ++lineNumber;
        // Only the carriage return of a "\r\n" line end is one that a line feed follows.
        const std::size_t cr = line.find('\r');
        if (cr != std::string::npos && (cr + 1 < line.size() || in.eof()))
            map.loneCarriageReturn = true;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() <= 5 || line[0] == '#' || line.compare(0, 2, "--") == 0)
            continue;
        const MapLineRead point = ParseMapLine(line);
        if (point.kind == MapLineKind::NoNumbers) {
            if (++linesWithoutNumbers <= kOddLinesNamed)
                std::fprintf(stderr,
                             "%s: line %i skipped, it does not begin with energy, qz and "
                             "reflectivity\n",
                             fileName, lineNumber);
            continue;
        }
        // Such a line is no point: its number is not the one measured, and its letter is not
        // known. The letter in force stays for the lines after it.
        if (point.kind == MapLineKind::NumberRunsOn) {
            if (++numbersRunningOn <= kOddLinesNamed)
                std::fprintf(stderr,
                             "%s: line %i skipped, its %s %s does not end at a blank or at the "
                             "end of the line\n",
                             fileName, lineNumber, point.number, point.text.c_str());
            continue;
        }
        // A letter that names no polarisation gives its point the default one, sigma; it is no
        // letter of the lines without one after it, which keep the letter in force.
        char pointLetter = letter;
        if (point.letter != '\0') {
            pointLetter = point.letter;
            if (IsMapLetter(point.letter))
                letter = point.letter;
            else if (++unknownLetters <= kOddLinesNamed)
                std::fprintf(stderr,
                             "%s: line %i: %s is no polarisation letter (s, p, v, h, l or r); "
                             "the point is taken as sigma\n",
                             fileName, lineNumber, LetterText(point.letter).c_str());
        }
        // Such a point is kept as the line gives it, and named: it can leave its scan without a
        // finite fit.
        if (!std::isfinite(point.E) || !std::isfinite(point.q) || !std::isfinite(point.R))
            std::fprintf(stderr, "%s: line %i holds a number that is not finite\n", fileName,
                         lineNumber);
        AddMapPointToQzScans(map, point.E, point.q, point.R, pointLetter);
        AddMapPointToEnergyScans(map, point.E, point.q, point.R, pointLetter);
        ++points;
    }
    if (linesWithoutNumbers > kOddLinesNamed)
        std::fprintf(stderr,
                     "%s: %i more lines skipped, they do not begin with energy, qz and "
                     "reflectivity\n",
                     fileName, linesWithoutNumbers - kOddLinesNamed);
    if (numbersRunningOn > kOddLinesNamed)
        std::fprintf(stderr,
                     "%s: %i more lines skipped, a number of each does not end at a blank or at "
                     "the end of the line\n",
                     fileName, numbersRunningOn - kOddLinesNamed);
    if (unknownLetters > kOddLinesNamed)
        std::fprintf(stderr,
                     "%s: %i more lines with a letter that is no polarisation letter, their "
                     "points taken as sigma\n",
                     fileName, unknownLetters - kOddLinesNamed);
    std::fprintf(stderr, "Number of points: %i\n", points);
    std::fprintf(stderr, "Number of Reflectivities found: %i\n", map.qzScans.Count());

    // sigma before right circular before pi before left circular, each by rising energy.
    StableSort(map.qzScans, [](const CDataSet& a, const CDataSet& b) {
        const char ca = MapScanLetter(a), cb = MapScanLetter(b);
        return ca != cb ? ca > cb : a.energy < b.energy;
    });
    StableSort(map.energyScans,
               [](const CDataSet& a, const CDataSet& b) { return a.qz[0] < b.qz[0]; });
    RemoveShortScans(map.qzScans, map.work, true);
    // Energy scans reach test.all only, and most maps hold few points of one qz: they are named
    // by their count alone.
    const int energyScansRemoved = RemoveShortScans(map.energyScans, map.work);
    if (energyScansRemoved > 0)
        std::fprintf(stderr, "%i energy scan%s of fewer than 16 points left out of test.all\n",
                     energyScansRemoved, energyScansRemoved == 1 ? "" : "s");
    for (CDataSet& set : map.qzScans) {
        const CVector<double> key = set.qz;
        SortPoints(key, {&set.qz, &set.R0});
    }
    for (CDataSet& set : map.energyScans) {
        const CVector<double> key = set.eng;
        SortPoints(key, {&set.eng, &set.qz, &set.R0});
    }
    for (int i = 0; i < map.qzScans.Count(); ++i) {
        const CDataSet& set = map.qzScans[i];
        std::fprintf(stderr, "%i: n=%i, e=%lf, p=%s\n", i, set.qz.Count(), set.energy,
                     set.polarization.Ray1Name().CStr());
    }
}

bool FitFixedSteps(CStateHandler& state)
{
    if (state.ocautomatic != 0)
        CheckOpticalConstants(state);
    auto fit = std::make_unique<CMultiFit>(&state);
    fit->ResetParameters();
    try {
        for (int step = 0; step < 500; ++step)
            ConsoleFitStep(*fit);
    } catch (...) {
        PrintFitStepFailure();
        return false;
    }
    state.fitvariables = fit->variables;
    ApplyFitVariables(state);
    StartScriptDLL(&state);
    return true;
}

void FitReflectivityMap(ReflectivityMapData& map, ConsoleInputs& inputs)
{
    CStateHandler& state = *map.state;
    // A map that gives nothing to fit is refused before anything is written: an empty summary
    // would replace the results of an earlier run.
    if (map.qzScans.Count() == 0) {
        std::fflush(stdout);
        std::fputs("Error: no qz scan of Map.dat holds 16 points or more; nothing is fitted, and "
                   "test.all and summary/ are left as they were\n",
                   stderr);
        if (map.loneCarriageReturn)
            ReportLoneCarriageReturns("Map.dat", "map file");
        throw ConsoleExit{1};
    }
    // Lines joined by such carriage returns give their first point only: the others are lost.
    if (map.loneCarriageReturn)
        std::fputs("Warning: Map.dat holds carriage returns without line feeds, which end no line "
                   "of a map file; of the points such a carriage return joins into one line only "
                   "the first is read\n",
                   stderr);
    RefuseInvalidFitVariables(state);
    if (!LoadOpticalConstantsForLayers(state)) {
        std::fflush(stdout);
        std::fputs("You need .db-files or .e-files for all layers\n", stderr);
        const std::string missing = MissingTableText(state);
        if (!missing.empty())
            std::fprintf(stderr, "%s\n", missing.c_str());
        throw ConsoleExit{1};
    }
    RefuseMapOutsideTables(map);
    // Each qz scan is fitted at its energy: what the tables leave out is told once for the map.
    std::vector<double> scanEnergies;
    for (const CDataSet& scan : map.qzScans)
        scanEnergies.push_back(scan.energy);
    ReportTableUse(state, scanEnergies, "scans");
    inputs.AddTables(state);
    const std::vector<std::string> outputs = {"test.all", kSummaryFiles[0], kSummaryFiles[1]};
    RefuseOutputsThatAreInputs(outputs, inputs);
    // Links that make two outputs one file would leave only the last one written.
    RefuseOutputsThatAreOneFile(
        outputs, "nothing is fitted, and test.all and summary/ are left as they were");
    if (state.ocautomatic != 0)
        ReportVariablesTakenFromTables(state);
    RefuseSummaryThatCannotBeWritten();
    RefuseTestAllThatCannotBeWritten();
    MadeSummaryFolder summary(EnsureSummaryFolder());

    // The writer leaves out data set 0 (the reader makes its own): an empty set 0 keeps the first
    // energy scan in the file.
    state.datasets.Clear();
    if (map.energyScans.Count() > 0)
        state.datasets.Add(CDataSet());
    for (const CDataSet& scan : map.energyScans)
        state.datasets.Add(scan);
    std::fputs("save state\n", stderr);
    if (!WriteConsoleOutput("test.all", StateFileText(state, kConsoleFileOptions))) {
        // A write that fails although the checks passed (a full disk).
        std::fflush(stdout);
        std::fprintf(stderr,
                     "Error: could not write %s; nothing is fitted, and summary/ is left as it "
                     "was\n",
                     NameWithOutputFailure("test.all").c_str());
        throw ConsoleExit{1};
    }

    for (const TFitVariable& v : state.fitvariables) {
        if (const char* format = FitVariableLineFormat(v.kind))
            std::fprintf(stderr, format, int(v.index));
        else
            std::fprintf(stderr, "Fit %i %i\n", int(v.kind), int(v.index));
    }
    const CVector<TFitVariable> start = state.fitvariables;
    int finiteFits = 0;
    int comparedScans = 0;

    bool failureReported[CalcMissingTables + 1] = {};
    for (CDataSet& scan : map.qzScans) {
        scan.active = 1;
        state.polarization = scan.polarization;
        state.resolution = scan.resolution;
        state.lambda = EnergyToWavelength(scan.energy);
        state.datasets.Clear();
        state.datasets.Add(scan);
        state.activedatasetindex = 0;
        state.fitvariables = start;

        CheckOpticalConstants(state);
        ReadBackFitVariables(state, true);
        // A scan of which the fit compares no point would be fitted to a chi-square of 0, which
        // reads as a perfect fit: it is named and not fitted, and gives no line.
        const std::string uncompared = NoComparedPointReason(state);
        if (!uncompared.empty()) {
            std::fprintf(stderr,
                         "Warning: the scan e=%lf p=%s compares no measured point: %s; it "
                         "is not fitted\n",
                         scan.energy, scan.polarization.Ray1Name().CStr(), uncompared.c_str());
            scan.active = 0;
            continue;
        }
        ++comparedScans;
        std::fprintf(stderr, "Fit e=%lf p=%s\n", scan.energy, scan.polarization.Ray1Name().CStr());
        const bool stepsDone = FitFixedSteps(state);

        // The calculated curve of the scan for the model as it now stands.
        auto fit = std::make_unique<CMultiFit>(&state);
        CVector<TFitVariable> none;
        const double chi = fit->ChiSquare(&none);
        const int code = fit->lastcalcresult;
        if (code != CalcSuccess && code >= 0 && code <= CalcMissingTables &&
            !failureReported[code]) {
            // Every scan may fail the same way: the reason is told once.
            PrintFitCalculationFailure(code, fit->fitstate);
            failureReported[code] = true;
        }
        PrintFitComparisonFailure(fit->lastcomparisonfailure);
        CDataSet curve = fit->fitdata;
        const double multiplicator = state.datasets[0].multiplicator;
        curve.energy = scan.energy;
        curve.polarization = scan.polarization;
        curve.multiplicator = multiplicator;
        scan.multiplicator = multiplicator;
        map.fittedCurves.Add(curve);

        using S = Schicht<double>;
        std::printf("%e %e %e %e %e %e %e %e %e %e %e %e %e %i %e %e %e\n", scan.energy,
                    multiplicator, LayerValue(state, 1, &S::d), LayerValue(state, 0, &S::sigma),
                    LayerValue(state, 1, &S::sigma), LayerValue(state, 2, &S::sigma),
                    LayerValue(state, 0, &S::delta), LayerValue(state, 0, &S::beta),
                    LayerValue(state, 1, &S::delta), LayerValue(state, 1, &S::beta),
                    LayerValue(state, 2, &S::delta), LayerValue(state, 2, &S::beta), chi,
                    scan.qz.Count(), Deviation(state, 0), Deviation(state, 1), Deviation(state, 2));
        std::fflush(stdout);
        scan.active = 0;
        if (stepsDone && std::isfinite(chi) && HasFinitePoint(scan)) {
            ++finiteFits;
        } else {
            std::fprintf(stderr, "Warning: the scan e=%lf p=%s gave no finite fit\n", scan.energy,
                         scan.polarization.Ray1Name().CStr());
        }
    }
    // A run in which no scan gave a fit keeps the summary of an earlier run.
    if (comparedScans == 0) {
        std::fflush(stdout);
        std::fputs("Error: no scan of Map.dat compares a measured point; summary/ is left as it "
                   "was\n",
                   stderr);
        throw ConsoleExit{1};
    }
    if (finiteFits == 0) {
        std::fputs("Error: no scan of Map.dat gave a finite fit; summary/ is left as it was\n",
                   stderr);
        throw ConsoleExit{1};
    }
    for (CDataSet& curve : map.fittedCurves) {
        curve.multiplicator = 1.0;
        map.qzScans.Add(curve);
    }
    WriteFitSummary(map.qzScans);
    summary.Filled();
}

void WriteFitSummary(const CVector<CDataSet>& sets)
{
    // Both files are formed whole and written beside the old ones; neither replaces its old
    // version unless both were written, so that a failed write never leaves half a summary, nor
    // a plot.gp beside the refl.txt of another run.
    std::string plot = "set term png\nset logscale y\nset xlabel \"qz\"\nset ylabel \"R\"\n";
    std::string refl;
    for (int i = 0; i < sets.Count(); ++i) {
        const CDataSet& d = sets[i];
        plot += Format("set output \"pic%04i.png\" \n", i);
        plot += "plot [0.05:0.4] [0.0000001:0.01] sqrt(-1) title\"\"";
        for (int j = 0; j < sets.Count(); ++j) {
            const CDataSet& other = sets[j];
            if (std::fabs(other.energy - d.energy) <= 0.001)
                plot += Format(", \"refl.txt\" every :::%i::%i w lp title \"%lfeV p=%s\"", j, j,
                               other.energy, other.polarization.Ray1Name().CStr());
        }
        plot += "\n";
        const int n = std::min(d.qz.Count(), d.R0.Count());
        for (int k = 0; k < n; ++k)
            refl += Format("%lf %e\n", d.qz[k], d.R0[k] * d.multiplicator);
        refl += "\n";
    }
    std::size_t failed = 0;
    if (!WriteConsoleOutputs({{kSummaryFiles[0], plot}, {kSummaryFiles[1], refl}}, &failed)) {
        if (failed >= 2)
            failed = 0;
        std::fflush(stdout);
        // The old first line names plot.gp: it stands only where plot.gp is the file that failed.
        if (failed == 0)
            std::fputs("Error: Could not open for summary/plot.gp\n", stderr);
        std::fprintf(stderr, "Error: could not write %s; summary/ is left as it was\n",
                     NameWithOutputFailure(kSummaryFiles[failed]).c_str());
        throw ConsoleExit{1};
    }
}
