#pragma once

#include "engine/model/FitVariable.h"
#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"
#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The film, its tables and its measured curve that the tests of the console's fits share.

// Polls every 10 ms until `done` holds, for at most two minutes (scaled to the build, see
// TimeScale.h: the guard keeps a hanging program from hanging the test and measures no speed);
// the final `done`.
inline bool PollUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + ScaledBound(std::chrono::minutes(2));
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return done();
        usleep(10000);
    }
    return true;
}

inline const StateFileOptions kConsoleLayout{.scatteringKey = false};
constexpr double kEnergy = 8047.8; // eV, Cu K-alpha

// Optical constants of the three materials, also written as flat .db tables around kEnergy, so
// that a state with `ocautomatic` computes with the same constants as one without.
struct Material {
    const char* name;
    double delta, beta;
};
constexpr Material kVacuum{"vacuum", 0.0, 0.0};
constexpr Material kSubstrate{"sub", 7.6e-6, 1.7e-7};
constexpr Material kFilm{"film", 2.2e-5, 2.9e-6};

inline Schicht<double> Layer(const Material& material, double d, double sigma)
{
    Schicht<double> layer;
    layer.layer_db = CString(material.name);
    layer.delta = material.delta;
    layer.beta = material.beta;
    layer.d = d;
    layer.sigma = sigma;
    return layer;
}

inline TFitVariable Variable(int kind, int index, double value, double lower, double upper)
{
    TFitVariable v;
    v.kind = kind;
    v.index = index;
    v.value = value;
    v.lower = lower;
    v.upper = upper;
    return v;
}

// A 100 Angstrom film (surface roughness 4) on a substrate (roughness 3).
inline CStateHandler FilmState(double thickness, int points = 101)
{
    CStateHandler state;
    state.lambda = 12398.326 / kEnergy;
    state.layers.Add(Layer(kSubstrate, 0.0, 3.0));
    state.layers.Add(Layer(kFilm, thickness, 4.0));
    state.layers.Add(Layer(kVacuum, 0.0, 0.0));
    state.qzmax = 0.2;
    state.numberofpoints = points;
    return state;
}

class ConsoleFit : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        for (const Material& m : {kVacuum, kSubstrate, kFilm}) {
            std::string table = "# E delta beta\n";
            for (double E : {7000.0, 8000.0, 9000.0}) {
                char line[128];
                std::snprintf(line, sizeof(line), "%.1f %.6e %.6e\n", E, m.delta, m.beta);
                table += line;
            }
            Write(std::string(m.name) + ".db", table);
        }
    }

    void WriteState(const std::string& name, const CStateHandler& state) const
    {
        ASSERT_TRUE(WriteStateFile(state, (folder / name).c_str(), kConsoleLayout));
    }

    CStateHandler ReadState(const std::string& name) const
    {
        CStateHandler state;
        EXPECT_TRUE(ReadStateFile(state, (folder / name).c_str(), kConsoleLayout)) << name;
        return state;
    }

    // The measured curve of the 100 Angstrom film as the console computes it (-refl), as data
    // set 1 (data set 0 is the reader's own); not active, -fit activates it.
    CDataSet MeasuredCurve(int points) const
    {
        WriteState("truth.all", FilmState(100.0, points));
        const ProgramRun run = Run("truth.all -refl");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        CDataSet set;
        set.title = CString("measured");
        set.energy = kEnergy;
        set.active = 0;
        std::istringstream lines(run.out);
        double qz, r;
        while (lines >> qz >> r) {
            set.qz.Add(qz);
            set.R0.Add(r);
        }
        EXPECT_EQ(set.qz.Count(), points);
        return set;
    }

    // Starts the console program with `arguments` (shell words) in the folder, standard output and
    // standard error going to stdout.txt and stderr.txt, and returns its process id. `before` is
    // shell text run first (e.g. "trap '' INT;"), `runner` a program that runs the console (e.g.
    // "setpriv ..."). The program starts with SIGINT and SIGTERM at their default actions, however
    // the tests were started (a background job of a non-interactive shell inherits SIGINT
    // ignored, and the program keeps an ignored SIGINT): a test that wants one ignored says so in
    // `before`.
    pid_t Start(const std::string& arguments, const std::string& before = "",
                const std::string& runner = "") const
    {
        const std::string command = before + " exec " + runner + " '" +
                                    std::string(OMBRIX_CONSOLE_PROGRAM) + "' " + arguments +
                                    " >stdout.txt 2>stderr.txt";
        ended_ = -1;
        const pid_t pid = fork();
        if (pid == 0) {
            struct sigaction initial = {};
            initial.sa_handler = SIG_DFL;
            sigemptyset(&initial.sa_mask);
            if (::sigaction(SIGINT, &initial, nullptr) != 0 ||
                ::sigaction(SIGTERM, &initial, nullptr) != 0)
                _exit(127);
            if (chdir(folder.c_str()) != 0)
                _exit(127);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // Starts "locked/fit.all -fit" of a one-variable state in the folder "locked", which is
    // read-only, so that the fit cannot save; `runner` runs the console as a user for whom it is
    // (see Start). Returns the process id, or -1 when the folder could not be prepared.
    pid_t StartFitThatCannotSave(const std::string& runner) const
    {
        std::filesystem::create_directory(folder / "locked");
        WriteState("locked/fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
        if (::chmod(folder.c_str(), 0777) != 0 || ::chmod((folder / "locked").c_str(), 0555) != 0)
            return -1;
        return Start("locked/fit.all -fit", "", runner);
    }

    // Polls the program's standard output until it holds `text`; false when the program ended
    // first. A guard of two minutes of polling (see PollUntil) keeps a hanging program from
    // hanging the test.
    bool WaitForOutput(pid_t pid, const std::string& text) const
    {
        bool found = false;
        PollUntil([&] {
            found = ReadWholeFile(folder / "stdout.txt").find(text) != std::string::npos;
            int status = 0;
            if (!found && waitpid(pid, &status, WNOHANG) == pid)
                ended_ = status;
            return found || ended_ >= 0;
        });
        return found;
    }

    // The wait status of the program's end. After two minutes of waiting (see PollUntil) the
    // program is killed and the test fails.
    int WaitForEnd(pid_t pid) const
    {
        if (ended_ >= 0)
            return ended_;
        int status = 0;
        if (PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            return status;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end";
        return status;
    }

    // Names of the files of the folder that a write left behind (ReplaceFile's "<name>.tmp...").
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp") != std::string::npos)
                left.push_back(name);
        }
        return left;
    }

    // The film state started at 90 Angstrom, with the measured curve.
    CStateHandler FitState(std::initializer_list<TFitVariable> variables, int points = 101) const
    {
        CStateHandler state = FilmState(90.0);
        // The writer leaves out data set 0 (the reader makes its own), so the curve is set 1.
        if (state.datasets.Count() == 0)
            state.datasets.Add(CDataSet());
        state.datasets.Add(MeasuredCurve(points));
        for (const TFitVariable& v : variables)
            state.fitvariables.Add(v);
        return state;
    }

    // "Map.dat" of one sigma scan: the measured curve of the film at kEnergy.
    void WriteMap(int points)
    {
        const CDataSet curve = MeasuredCurve(points);
        std::string map;
        for (int i = 0; i < curve.qz.Count(); ++i) {
            char line[128];
            std::snprintf(line, sizeof(line), "%.1f %.6f %.10e s\n", kEnergy, curve.qz[i],
                          curve.R0[i]);
            map += line;
        }
        Write("Map.dat", map);
    }

private:
    mutable int ended_ = -1; // the wait status, once WaitForOutput saw the program end
};

// The "iteration=%i: error=%e" lines of a -fit run, as (iteration, error) pairs.
inline std::vector<std::pair<int, double>> IterationLines(const std::string& out)
{
    std::vector<std::pair<int, double>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int j;
        double error;
        if (std::sscanf(line.c_str(), "iteration=%d: error=%lf", &j, &error) == 2)
            lines.emplace_back(j, error);
    }
    return lines;
}
