#include "console/ConsoleCalculations.h"
#include "console/ConsoleFits.h"
#include "console/ConsoleOutput.h"
#include "console/ConvertToEFile.h"
#include "console/MapFit.h"

#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CLocale.h"

#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace
{

void PrintUsage()
{
    std::fputs("usage: Ombrix [options] statefile\n"
               "options\n"
               "\t-refl \t\tReflectivity\n"
               "\t-dicrefl \tDichroic Reflectivity\n"
               "\t-map  \t\t2D reflectivity map\n"
               "\t-fitmap  \tfitting of a 2D reflectivity map\n"
               "\t-convert\tconvert .db and .m file to .e file\n"
               "\t-v\t\t\tprint version info\n"
               "-map usage\n"
               "\t-map [type1] [type2] [min1] [max1] [min1] [max1] [n1] [n2]\n"
               "\t[type1] must be E for energy\n"
               "\t[type2] must be Q for Qz\n"
               "\t[min1] lowest value for parameter 1\n"
               "\t[max1] highest value for parameter 1\n"
               "\t[min1] lowest value for parameter 2\n"
               "\t[max1] highest value for parameter 2\n"
               "\t[n1] number of points to calculate for parameter 1\n"
               "\t[n2] number of points to calculate for parameter 2\n"
               "-convert usage\n"
               "\t-convert [filename without extension]\n",
               stdout);
}

// Every number the console reads from its command line or prints is in the C locale. The process
// locale is not enough: a state's script may switch it (os.setlocale), so the console's thread
// gets the C locale of its own.
void UseCLocaleOnThisThread()
{
    if (CLocale() != locale_t(0))
        uselocale(CLocale());
}

// A range word of -map, read whole: blanks before the number are passed over, as "%lf" passes
// them, but a word that is not one number from there to its end ("0,01", "0.2x", "abc", an empty
// word) is refused with the word named. "%lf" read such a word as its first digits or left the
// value as it was, and the map ran over another range than the one asked for. "nan", "inf" and
// "1e999" are numbers here; the map refuses them later as not finite.
bool ParseReal(const char* name, const char* word, double& value)
{
    char* end = nullptr;
    const double parsed = std::strtod(word, &end);
    if (end == word || *end != '\0') {
        std::fprintf(stderr, "Error: -map %s = \"%s\" is not a number\n", name, word);
        return false;
    }
    value = parsed;
    return true;
}

// "%i" of a map word: decimal, octal after a leading 0, hexadecimal after 0x. A word that is not
// wholly one number ("2.5", "1e2", "10x", "abc", an empty word) would be read as its first digits
// or leave the count as it was, and one whose number does not fit an int as no defined number at
// all: either would make a map of another size than the one asked for, so false, with the word
// named.
bool ParseInt(const char* name, const char* word, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(word, &end, 0);
    if (end == word || *end != '\0') {
        std::fprintf(stderr, "Error: -map %s = \"%s\" is not a whole number\n", name, word);
        return false;
    }
    if (errno != 0 || parsed < INT_MIN || parsed > INT_MAX) {
        std::fprintf(stderr, "Error: -map %s = \"%s\" is not a whole number from %i to %i\n", name,
                     word, INT_MIN, INT_MAX);
        return false;
    }
    value = int(parsed);
    return true;
}

struct Actions {
    bool refl = false;
    bool escan = false;
    bool dicrefl = false;
    bool fit = false;
    bool bruteforcefit = false;
    bool map = false;
    bool fitmap = false;
};

// What the command line asks for: the actions, the map request and the state files, in order.
struct CommandLine {
    Actions actions;
    MapParameters mapParameters;
    std::vector<std::string> names;
};

// How -map's words were read.
enum class MapWords { Read, Missing, BadWord };

// The eight words after -map at argv[i]: "E", "Q", min1, max1, min2, max2, n1, n2. The values are
// echoed on standard error. Missing (nothing read) when the words are not there or the types are
// not E and Q; BadWord, with the first such word named and nothing of the request kept, when a
// range word is not wholly a number or a count not wholly a whole number that fits an int.
MapWords ParseMapOption(int argc, char** argv, int i, MapParameters& map)
{
    if (argc < 11 || i + 8 >= argc || std::strcmp(argv[i + 1], "E") != 0 ||
        std::strcmp(argv[i + 2], "Q") != 0)
        return MapWords::Missing;
    MapParameters read = map;
    read.type1 = 0;
    read.type2 = 1;
    const bool words =
        ParseReal("min1", argv[i + 3], read.min1) && ParseReal("max1", argv[i + 4], read.max1) &&
        ParseReal("min2", argv[i + 5], read.min2) && ParseReal("max2", argv[i + 6], read.max2) &&
        ParseInt("n1", argv[i + 7], read.n1) && ParseInt("n2", argv[i + 8], read.n2);
    if (!words)
        return MapWords::BadWord;
    map = read;
    std::fprintf(stderr, "#min1 = %lf\n", map.min1);
    std::fprintf(stderr, "#max2 = %lf\n", map.max2);
    std::fprintf(stderr, "#n1 = %i\n", int(map.n1));
    std::fprintf(stderr, "#n2 = %i\n", int(map.n2));
    return MapWords::Read;
}

// Reads the words of the command line into `line`, in order. An option that ends the run there
// (-test, -convert, -v, a -map without its words) gives the run's exit code; otherwise nothing.
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line)
{
    Actions& actions = line.actions;
    MapParameters& mapParameters = line.mapParameters;
    mapParameters.min1 = mapParameters.max1 = mapParameters.min2 = mapParameters.max2 = 0.0;
    mapParameters.n1 = mapParameters.n2 = 1;

    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-') {
            line.names.emplace_back(word);
            continue;
        }
        const std::string option(word + 1);
        if (option == "refl") {
            actions.refl = true;
        } else if (option == "escan") {
            actions.escan = true;
        } else if (option == "dicrefl") {
            actions.dicrefl = true;
        } else if (option == "fit") {
            actions.fit = true;
        } else if (option == "bruteforcefit") {
            actions.bruteforcefit = true;
        } else if (option == "fitmap") {
            actions.fitmap = true;
        } else if (option == "test") {
            return 0;
        } else if (option == "convert") {
            if (i + 1 >= argc) {
                PrintUsage();
                return 1;
            }
            return ConvertToEFile(argv[i + 1]) ? 0 : 1;
        } else if (option == "map") {
            const MapWords read = ParseMapOption(argc, argv, i, mapParameters);
            if (read == MapWords::Missing) {
                PrintUsage();
                return 1;
            }
            if (read == MapWords::BadWord)
                return 1;
            actions.map = true;
            i += 8;
        } else if (option == "v") {
            // The numbers come from the project's version in CMakeLists.txt.
            std::printf("Ombrix version %i.%i.%i (build %i)\n", OMBRIX_VERSION_MAJOR,
                        OMBRIX_VERSION_MINOR, OMBRIX_VERSION_PATCH, OMBRIX_VERSION_BUILD);
            return 1;
        } else {
            // Any other word after a minus sign is no option and is ignored; a misspelt option
            // would otherwise end the run with nothing done and nothing said.
            std::fprintf(stderr, "Warning: %s is no option and is ignored\n", word);
        }
    }
    return std::nullopt;
}

// Reads the named state files, in order, into `states`. False after the first that cannot be
// read, with its message printed. A file from which no key is read (an empty file, one whose lines
// end with carriage returns alone and so read as one comment line) would run every action on a
// default state, whose results mean nothing: it is refused too.
bool LoadStates(const std::vector<std::string>& names, std::vector<CStateHandler>& states)
{
    states.reserve(names.size());
    for (const std::string& name : names) {
        std::fprintf(stderr, "# Loading state %s\n", name.c_str());
        CStateHandler state;
        std::vector<std::string> refusal;
        // The console's state has no transmission setting.
        const StateFileOptions fileOptions{.scatteringKey = false};
        if (!ReadNamedStateFile(state, name.c_str(), refusal, fileOptions)) {
            if (refusal.empty())
                std::fprintf(stderr, "Error: Could not open file %s\n", name.c_str());
            for (const std::string& line : refusal)
                std::fprintf(stderr, "%s\n", line.c_str());
            return false;
        }
        states.push_back(std::move(state));
    }
    return true;
}

// -fit saves every state it reads to "<its name>.new": a state file named twice (also through a
// link or another path) would be saved twice, the copy that was not fitted last. Refused before
// anything is read; the other actions only read the states.
bool StateFilesNamedOnce(const std::vector<std::string>& names)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (!NamesOneFile(names[i], names[j]))
                continue;
            std::fprintf(stderr,
                         "Error: the state file %s is named more than once (also as %s); -fit "
                         "saves every state it reads, and the copy that is not fitted would "
                         "replace the fitted one; nothing is fitted\n",
                         names[i].c_str(), names[j].c_str());
            return false;
        }
    return true;
}

// Runs the flagged actions in a fixed order, whatever the order on the command line; all work on
// the first state. Every flagged action runs; true when all of them printed their result.
bool RunActions(CommandLine& line, std::vector<CStateHandler>& states)
{
    const Actions& actions = line.actions;
    // No output may replace a file that the run reads.
    ConsoleInputs inputs;
    for (const std::string& name : line.names)
        inputs.Add(name);

    CStateHandler& first = states.front();
    bool ok = true;
    if (actions.refl)
        ok = RunReflectivity(first) && ok;
    if (actions.escan)
        ok = RunEnergyScan(first) && ok;
    if (actions.dicrefl)
        ok = RunDichroicReflectivity(first) && ok;
    if (actions.fit) {
        PrepareConsoleFit(first);
        ok = RunFit(states, line.names, inputs) && ok;
    }
    if (actions.bruteforcefit)
        RunBruteForceFit(states);
    if (actions.map)
        ok = RunReflectivityMap(first, line.mapParameters) && ok;
    if (actions.fitmap) {
        ReflectivityMapData map;
        map.state = &first;
        LoadMapFile(map, "Map.dat");
        inputs.Add("Map.dat");
        FitReflectivityMap(map, inputs);
    }
    return ok;
}

int RunConsole(int argc, char** argv)
{
    CommandLine line;
    if (const std::optional<int> exit = ParseCommandLine(argc, argv, line))
        return *exit;
    if (argc < 3) {
        PrintUsage();
        return 1;
    }
    if (line.actions.fit) {
        if (!StateFilesNamedOnce(line.names))
            return 1;
        // Outputs that are one file through a link: the later save would replace the earlier
        // one, the fitted state by a state as it was read.
        RefuseOutputsThatAreOneFile(FitOutputs(line.names),
                                    "nothing is fitted, and both are left as they were");
    }
    std::vector<CStateHandler> states;
    if (!LoadStates(line.names, states))
        return 1;
    if (states.empty()) {
        PrintUsage();
        return 1;
    }
    return RunActions(line, states) ? 0 : 1;
}

// Results written to a full disk or a closed pipe must not end with success.
int FinishOutput(int code)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Error: the results could not be written: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return 1;
    }
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    UseCLocaleOnThisThread();
    // A write beyond the file-size limit (ulimit -f) would end the program by SIGXFSZ and leave
    // an output's temporary file behind. Ignored, the write fails with EFBIG instead, which every
    // writer reports as a failed write, leaving the output as it was.
    ::signal(SIGXFSZ, SIG_IGN);
    // Nothing thrown by an action ends the program unreported.
    try {
        return FinishOutput(RunConsole(argc, argv));
    } catch (const ConsoleExit& exit) {
        return FinishOutput(exit.code);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: %s\n", e.what());
    } catch (...) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: Unknown Error\n");
    }
    return 1;
}
