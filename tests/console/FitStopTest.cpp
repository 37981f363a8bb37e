#include "tests/console/FitTestSupport.h"
#include "tests/support/CaseNames.h"

#include "engine/model/StateFieldValues.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

namespace
{

// Waits until the signal sent to the process is no longer pending: its handler has been called,
// and another signal of the same number is then a second one rather than merged into the first.
// At most two minutes (scaled to the build, see TimeScale.h).
void WaitUntilDelivered(pid_t pid, int signal)
{
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    const unsigned long long bit = 1ull << (signal - 1);
    const auto giveUp = std::chrono::steady_clock::now() + ScaledBound(std::chrono::minutes(2));
    while (std::chrono::steady_clock::now() < giveUp) {
        std::istringstream lines(ReadWholeFile(status));
        std::string line;
        bool pending = false;
        bool ended = true;
        while (std::getline(lines, line)) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
            // A process that the signal ended (a zombie until it is waited for) keeps it pending.
            if (line.rfind("State:", 0) == 0)
                ended = line.find('Z') != std::string::npos;
        }
        if (!pending || ended)
            return;
        usleep(1000);
    }
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ConsoleFitStop : public ConsoleFit, public ::testing::WithParamInterface<int>
{
};

TEST_P(ConsoleFitStop, SignalEndsTheFitAfterItsStepWithTheResultSaved)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    const pid_t pid = Start("fit.all -fit");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=12: error="));
    kill(pid, GetParam());
    const int status = WaitForEnd(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder / "stderr.txt");
    EXPECT_TRUE(Temporaries().empty()) << Temporaries().front();

    // The output ends with the last iteration line, the saving of the states that changed since
    // their last write, and the fitted variable with its standard deviation.
    const std::string out = ReadWholeFile(folder / "stdout.txt");
    const std::string tail = out.substr(out.rfind("iteration="));
    int iteration = 0;
    double error = 0.0, value = 0.0, deviation = -1.0;
    char saving[64] = "";
    const bool saved = std::sscanf(tail.c_str(), "iteration=%d: error=%lf\n Saving state %63s\n",
                                   &iteration, &error, saving) == 3;
    const std::string last = tail.substr(tail.find("fit variable 0:"));
    ASSERT_EQ(std::sscanf(last.c_str(), "fit variable 0: value = %lf, standard deviation = %lf\n",
                          &value, &deviation),
              2)
        << tail;
    EXPECT_EQ(last.back(), '\n');
    EXPECT_EQ(Count(last, "\n"), 1u) << tail;
    EXPECT_GE(iteration, 12);
    EXPECT_LT(error, 1e-10);
    if (saved) {
        EXPECT_EQ(std::string(saving), "fit.all.new");
    }
    EXPECT_NEAR(value, 100.0, 1e-3);
    EXPECT_GE(deviation, 0.0);

    // The file holds the printed result.
    const CStateHandler fitted = ReadState("fit.all.new");
    EXPECT_NEAR(fitted.fitvariables[0].value, value, 1e-6 * value);
    EXPECT_NEAR(fitted.layers[1].d, value, 1e-6 * value);
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, ConsoleFitStop, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string("SIG") + sigabbrev_np(info.param);
                         });

TEST_F(ConsoleFit, SecondInterruptEndsTheFitAtOnce)
{
    // Once the file "hang" exists, the script that runs before every calculation marks that it
    // began and never ends: a step is running when the signals come, and only the second one
    // can end the program.
    CStateHandler state = FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)});
    state.scriptline.Add(CString("if io.open('hang') then io.open('looping', 'w'):close() "
                                 "while true do end end"));
    WriteState("fit.all", state);
    const pid_t pid = Start("fit.all -fit");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=1: error="));
    Write("hang", "");
    ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(folder / "looping"); }));
    kill(pid, SIGINT);
    WaitUntilDelivered(pid, SIGINT);
    kill(pid, SIGINT);
    const int status = WaitForEnd(pid);
    // Ended by the signal itself, its default action.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(Temporaries().empty()) << Temporaries().front();
    // The states saved at iteration 0 are whole.
    EXPECT_EQ(ReadState("fit.all.new").fitvariables.Count(), 1);
}

TEST_F(ConsoleFit, StatesAreRewrittenOnlyWhenTheyChanged)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    WriteState("other.all", FilmState(42.0));
    const pid_t pid = Start("fit.all other.all -fit");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=41: error="));
    kill(pid, SIGTERM);
    const int status = WaitForEnd(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string out = ReadWholeFile(folder / "stdout.txt");
    // The second state never changes: written once, at iteration 0.
    EXPECT_EQ(Count(out, " Saving state other.all.new\n"), 1u) << out.substr(0, 2000);
    // The fit converges within ten steps (see FitRecoversTheThicknessAndSavesEveryState): its
    // state stops changing, and so do its writes.
    const std::size_t late = out.find("iteration=30: error=");
    ASSERT_NE(late, std::string::npos);
    EXPECT_EQ(out.find(" Saving state fit.all.new\n", late), std::string::npos)
        << out.substr(late, 2000);
    // The variables are still printed every tenth iteration.
    EXPECT_NE(out.find("fit variable 0: value = ", late), std::string::npos);
    EXPECT_TRUE(ReadState("other.all.new") == ReadState("other.all"));
}

// The row of a table of constants against energy ("E a b") at `energy`, as a pair.
std::pair<double, double> TableRow(const std::string& text, double energy)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        double E = 0.0, a = 0.0, b = 0.0;
        if (line[0] != '#' && std::sscanf(line.c_str(), "%lf %lf %lf", &E, &a, &b) == 3 &&
            E == energy)
            return {a, b};
    }
    ADD_FAILURE() << "no row at " << energy << " eV";
    return {0.0, 0.0};
}

// The iron example in element mode: one element system, Fe, in the iron layer (0.14 mol/cm^3,
// the example's thickness and roughness) and nowhere else, with its scattering factors from a
// .cff table over 680 to 760 eV; each factor rises along the table by a slope of its own, and
// 708 eV is a row of it.
void ToElementMode(CStateHandler& state, const std::filesystem::path& folder)
{
    std::string table = "# Fe\n# E f1 f2\n# 26 55.845 7.874 0\n";
    for (int E = 680; E <= 760; E += 4) {
        char line[64];
        std::snprintf(line, sizeof(line), "%d %.6f %.6f\n", E, 19.5 + 0.04 * (E - 680),
                      6.2 + 0.025 * (E - 680));
        table += line;
    }
    WriteWholeFile(folder / "Fe.cff", table);
    ElementLayerSystem iron;
    iron.element = CString("Fe");
    for (const Schicht<double>& layer : state.layers) {
        ElementLayer<double> part;
        part.el_d = layer.d;
        part.el_sigma = layer.sigma;
        iron.layers.Add(part);
    }
    iron.layers[1].el_density = 0.14;
    state.elementsystems.Add(iron);
    state.mode = 1;
    state.ocautomatic = 2;
    // The magnetic constants come from .m or .e tables, which element mode does not read.
    state.magnetizationmode = 0;
}

// The energy-scan fits of the iron example (708 eV; scan from 690 to 739.8 eV) save the start
// state's energy, wavelength and constants, those of 708 eV in the tables beside it, with the
// fitted thickness: not those of the scan's last point, where the calculation ended. In element
// mode the constants are the element's scattering factors.
TEST_F(ConsoleFit, EnergyScanFitSavesTheStartEnergyAndConstants)
{
    const std::filesystem::path example = OMBRIX_EXAMPLES_DIR "/fe-l3";
    for (const auto& entry : std::filesystem::directory_iterator(example))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    const struct {
        const char* name;
        int fitType;
        bool elementMode;
    } cases[] = {
        {"fit type 3 (guard)", FitEnergyScan, false},
        {"fit type 4", FitDichroicEnergyScan, false},
        {"element mode, fit type 4", FitDichroicEnergyScan, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStateHandler state = ReadState("fe-l3.all");
        ASSERT_EQ(state.layers.Count(), 4);
        if (c.elementMode)
            ToElementMode(state, folder);
        const double lambda = state.lambda;
        WriteState("start.all", state);
        const ProgramRun scan = Run("start.all -escan");
        ASSERT_EQ(scan.exitCode, 0) << scan.err;
        // Every fifth point of the scan as the measurement; with fit type 4 both rays 5 % apart.
        CDataSet measured;
        std::istringstream points(scan.out);
        double E = 0.0, qz = 0.0, r = 0.0;
        for (int i = 0; points >> E >> qz >> r; ++i) {
            if (i % 5 != 0)
                continue;
            measured.eng.Add(E);
            measured.qz.Add(qz);
            measured.R0.Add(r);
            measured.Rp.Add(1.05 * r);
            measured.Rm.Add(0.95 * r);
            measured.A.Add(0.05);
        }
        ASSERT_EQ(measured.qz.Count(), 50);
        measured.energy = 708.0;
        measured.active = 1;
        if (state.datasets.Count() == 0)
            state.datasets.Add(CDataSet());
        state.datasets.Add(measured);
        state.activedatasetindex = 1;
        state.fitasymmetry = c.fitType;
        TFitVariable thickness = Variable(FitThickness, 1, 75.0, 70.0, 90.0);
        if (c.elementMode) {
            thickness.kind = FitElThickness;
            thickness.elementindex = 0;
            state.elementsystems[0].layers[1].el_d = 75.0;
        } else {
            state.layers[1].d = 75.0;
        }
        state.fitvariables.Add(thickness);
        WriteState("fit.all", state);
        // Nothing of the row before may be taken for this run's.
        std::filesystem::remove(folder / "fit.all.new");
        std::filesystem::remove(folder / "stdout.txt");

        const pid_t pid = Start("fit.all -fit");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForOutput(pid, " Saving state fit.all.new\n"))
            << ReadWholeFile(folder / "stderr.txt");
        kill(pid, SIGINT);
        const int status = WaitForEnd(pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);

        const std::string text = ReadWholeFile(folder / "fit.all.new");
        EXPECT_NE(text.find("\nenergy = 708\n"), std::string::npos);
        const CStateHandler fitted = ReadState("fit.all.new");
        EXPECT_EQ(fitted.lambda, lambda);
        if (c.elementMode) {
            // The table's row at 708 eV, as interpolation gives it.
            const std::pair<double, double> fe = TableRow(ReadWholeFile(folder / "Fe.cff"), 708.0);
            ASSERT_EQ(fitted.elementsystems.Count(), 1);
            const ElementLayerSystem& iron = fitted.elementsystems[0];
            EXPECT_NEAR(iron.el_f1, fe.first, 1e-12 * fe.first);
            EXPECT_NEAR(iron.el_f2, fe.second, 1e-12 * fe.second);
            EXPECT_EQ(iron.layers[1].el_d, fitted.fitvariables[0].value);
            continue;
        }
        const Schicht<double>& iron = fitted.layers[1];
        // The tables' rows at 708 eV, as interpolation gives them.
        const std::pair<double, double> fe = TableRow(ReadWholeFile(folder / "Fe.db"), 708.0);
        const std::pair<double, double> feMagnetic =
            TableRow(ReadWholeFile(folder / "Fe.m"), 708.0);
        EXPECT_NEAR(iron.delta, fe.first, 1e-12 * fe.first);
        EXPECT_NEAR(iron.beta, fe.second, 1e-12 * fe.second);
        EXPECT_NEAR(iron.ddelta, feMagnetic.first, 1e-12 * feMagnetic.first);
        EXPECT_NEAR(iron.dbeta, feMagnetic.second, 1e-12 * feMagnetic.second);
        EXPECT_EQ(iron.d, fitted.fitvariables[0].value);
    }
}
} // namespace
