// Reading the window into a state, showing a state, and the state-file commands.

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/support/TempFolder.h"

#include "engine/model/StateFile.h"
#include "gui/views/LayerSystemForm.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tk;

namespace
{

TEST_F(MainWindowTest, ReadingTheWindowConvertsOrRefusesEachGroup)
{
    struct Case {
        const char* path; // the edit changed from its start text
        std::string text;
        const char* message; // "" when the state is read
    };
    const std::vector<Case> cases = {
        {"TFrame15.Edit1", "0", "Error: Energy value incorrect"},
        {"TFrame15.Edit1", "-5", "Error: Energy value incorrect"},
        {"TFrame15.Edit1", "", "Error: Energy value incorrect"},
        {"TFrame17.EditNumberOfPoints", "1", "Error: number of points incorrect"},
        {"TFrame17.EditNumberOfPoints", "-3.7", "Error: number of points incorrect"},
        {"TFrame17.EditNumberOfPoints", "1e12", "Error: number of points incorrect"},
        {"TFrame17.Edit2", "x", "Error: resolution value incorrect"},
        {"TFrame16.Edit11", "x", "Error: qz range limit incorrect"},
        {"TTFitAllgorithmFrame.Edit7", "x", "Error in fit table: Temperature or qz-max incorrect"},
        {"TFrame17.EditEpsilon", "x", "Error: epsilon incorrect"},
        {"TFrame7.QEdit", "x", "Error: Q parameter incorrect"},
        {"TFrame13.Edit16", "x",
         "Error in energy scan box: qz value, minimal enery or maximal energy of energy scan "
         "incorrect"},
        {"TFrame6.Edit22", "x", "Error: Adaptive layer segmentation parameters incorrect"},
        {"TFrame11.Edit24", "x", "Error: Magnetization direction parameters incorrect"},
        {"TFrame5.ray1piim", "abc", "Error: Polarization parameters incorrect in ray 1"},
        {"TFrame5.ray2sigmare", "abc", "Error: Polarization parameters incorrect in ray 2"},
        {"TMapFrame2.Edit5", "0", "Error: Map parameters incorrect"},
        {"TMapFrame2.Edit6", "-2", "Error: Map parameters incorrect"},
        {"TMapFrame2.Edit3", "x", "Error: Map parameters incorrect"},
        {"TFrame17.Edit6", "1.5", "Error: Averaging parameters incorrect"},
        {"TFrame3.Edit26", "5.5", "Error: Evolution parameters incorrect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " = " + c.text);
        auto* edit = driver::FindAs<TEdit>(c.path);
        ASSERT_NE(edit, nullptr);
        const std::string before = edit->Text();
        form->EnergyFrame->Edit1->SetText("1000");
        form->SimulationFrame->Edit2->SetText("0");
        edit->SetText(c.text);
        dialogs->entries.clear();
        CStateHandler state;
        EXPECT_FALSE(form->ReadStateFromGui(state, 1));
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        edit->SetText(before);
    }
}

TEST_F(MainWindowTest, AReadStateHoldsTheWindowsValues)
{
    form->EnergyFrame->Edit1->SetText("1000");
    form->SimulationFrame->EditNumberOfPoints->SetText("250.9");
    form->SimulationFrame->Edit2->SetText("1e-4");
    CStateHandler state;
    ASSERT_TRUE(form->ReadStateFromGui(state, 1));
    EXPECT_TRUE(Messages().empty());
    EXPECT_DOUBLE_EQ(state.lambda, 12.398326);
    EXPECT_EQ(state.numberofpoints, 250);
    EXPECT_EQ(state.resolution, 1e-4);
    EXPECT_EQ(state.qzmax, 0.25);
    EXPECT_EQ(state.engscanqz, 0.1);
    EXPECT_EQ(state.engscanmin, 300.0);
    EXPECT_EQ(state.engscanmax, 30000.0);
    EXPECT_EQ(state.fitdtemp, -0.01);
    EXPECT_EQ(state.fitqzmax, 9999.0);
    EXPECT_EQ(state.epsilon, 5e-5);
    EXPECT_EQ(state.mapparameters.min2, 1e-2);
    EXPECT_EQ(state.mapparameters.n1, 200);
    EXPECT_EQ(state.precision, 1);
    EXPECT_EQ(state.ocautomatic, 0);
    EXPECT_EQ(state.magnetizationmode, 0);
    EXPECT_EQ(state.maggamma, 90.0);
    EXPECT_TRUE(state.fastresolution);
    EXPECT_FALSE(state.gausscoupling);
    // Groups without a selection read -1; the segmentation model 0.
    EXPECT_EQ(state.fitasymmetry, -1);
    EXPECT_EQ(state.showangle, -1);
    EXPECT_EQ(state.algorithm, -1);
    EXPECT_EQ(state.fitalgorithm, -1);
    EXPECT_EQ(state.segmentationmodel, 0);
    EXPECT_EQ(state.evo_population, 50);
    EXPECT_EQ(state.evo_random,
              static_cast<uint32_t>(std::stoul(form->EvolutionFrame->Edit30->Text())));
    EXPECT_EQ(state.layers.Count(), 2);
    EXPECT_EQ(state.datasets.Count(), 1);

    // The unit "Lambda (A)" takes the number as the wavelength itself.
    form->EnergyFrame->RadioGroup1->SetItemIndex(1);
    form->EnergyFrame->Edit1->SetText("1.54056");
    CStateHandler wavelength;
    ASSERT_TRUE(form->ReadStateFromGui(wavelength, 1));
    EXPECT_EQ(wavelength.lambda, 1.54056);
}

TEST_F(MainWindowTest, SilentReadingPassesOverBadGroupsButShowsPolarisationAndMap)
{
    form->EnergyFrame->Edit1->SetText("1000");
    form->SimulationFrame->Edit2->SetText("0");
    form->EvolutionFrame->Edit26->SetText("many");
    form->PolarizationFrame->ray1pire->SetText("abc");
    form->PolarizationFrame->ray1sigmare->SetText("0.5");
    CStateHandler state;
    EXPECT_TRUE(form->ReadStateFromGui(state, 0));
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Error: Polarization parameters incorrect in ray 1"});
    // What was read before the bad edit is kept, the rest is a new state's.
    EXPECT_EQ(state.polarization.ray1sigmare, 0.5);
    EXPECT_EQ(state.polarization.ray1pire, CPolarization().ray1pire);
    EXPECT_EQ(state.evo_population, CStateHandler().evo_population);
    EXPECT_DOUBLE_EQ(state.lambda, 12398.326 / 1000);
}

TEST_F(MainWindowTest, AMapOfOnePointPerAxisAsANewStateHoldsReadsBack)
{
    CStateHandler shown;
    shown.lambda = 12398.326 / 1000;
    ASSERT_EQ(shown.mapparameters.n1, 1);
    ASSERT_EQ(shown.mapparameters.n2, 1);
    form->WriteStateToGui(shown);
    dialogs->entries.clear();
    CStateHandler read;
    ASSERT_TRUE(form->ReadStateFromGui(read, 1));
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    EXPECT_EQ(read.mapparameters.n1, 1);
    EXPECT_EQ(read.mapparameters.n2, 1);
}

// A state as a user's file holds it: a film with fit flags that agree with its fit variables,
// gauss functions, two measured data sets, scripts and every kind of setting.
CStateHandler Fixture()
{
    CStateHandler s;
    Schicht<double> substrate, film, ambient;
    substrate.layer_db = CString("Si");
    substrate.delta = 7.6e-6;
    substrate.beta = 1.75e-7;
    substrate.sigma = 3.5;
    film.layer_db = CString("Fe");
    film.d = 123.4;
    film.z = 123.4;
    film.delta = 2.2e-5;
    film.beta = 3.1e-6;
    film.sigma = 4.25;
    film.ddelta = -1.5e-6;
    film.dbeta = 2e-7;
    ambient.z = 123.4;
    s.layers.Add(substrate);
    s.layers.Add(film);
    s.layers.Add(ambient);
    TFitVariable thickness;
    thickness.kind = 0;
    thickness.index = 1;
    thickness.value = 123.4;
    thickness.delta = 6.17;
    thickness.lower = 98.72;
    thickness.upper = 148.08;
    TFitVariable sigma = thickness;
    sigma.kind = 3;
    sigma.index = 0;
    sigma.value = 3.5;
    sigma.lower = 0;
    sigma.upper = 20;
    s.fitvariables.Add(thickness);
    s.fitvariables.Add(sigma);
    CGaussFunc g;
    g.variance = 2.5;
    g.z = 60.0;
    g.delta = 0.3;
    g.bindtolayer = 1;
    s.gaussfunctions.Add(g);
    g.z = 20.0;
    g.usespline = true;
    s.gaussfunctions.Add(g);
    s.selectedgauss = 1;
    CDataSet zero;
    zero.title = CString("Empty");
    s.datasets.Add(zero);
    for (int k = 1; k <= 2; ++k) {
        CDataSet m;
        m.title = CString(k == 1 ? "sigma scan" : "pi scan");
        m.file = CString("/data/run" + std::to_string(k) + ".dat");
        m.energy = 707.5 + k;
        m.resolution = 2e-4;
        m.multiplicator = 1.5;
        m.active = k == 1;
        for (int p = 0; p < 4; ++p) {
            m.qz.Add(0.05 * (p + 1));
            m.R0.Add(std::pow(10.0, -p - 1));
        }
        s.datasets.Add(m);
    }
    s.activedatasetindex = 0;
    s.lambda = 1.54056;
    s.resolution = 1.23456789e-4;
    s.polarization.ray1sigmare = 0.123456789012345;
    s.polarization.ray1piim = -0.987654321;
    s.qzmax = 0.4;
    s.numberofpoints = 500;
    s.averaging = 2;
    s.fitqzmin = 0.02;
    s.fitqzmax = 0.3;
    s.fittemp = 2.0;
    s.fitdtemp = -0.02;
    s.fitalgorithm = 2;
    s.fitasymmetry = 1;
    s.fiterrorfunction = 1;
    s.showangle = 1;
    s.algorithm = 0;
    s.layersegmentationmode = 1;
    s.segmentationmodel = 2;
    s.minlayerthickness = 1.5;
    s.maxlayerthickness = 4.0;
    s.gradientscale = 0.5;
    s.magnetizationmode = 1;
    s.maggamma = 45.0;
    s.magphi = 30.0;
    s.gausscoupling = true;
    s.fastresolution = false;
    s.usemeasurementqz = true;
    s.fitresolution = true;
    s.engscanqz = 0.08;
    s.engscanmin = 690.0;
    s.engscanmax = 730.0;
    s.evo_population = 80;
    s.evo_elite = 5;
    s.evo_parents = 30;
    s.evo_range = 12.5;
    s.evo_mixing = 40;
    s.evo_probability = 20;
    s.evo_random = 123456789;
    s.evo_takeeliteasparents = true;
    s.evo_evorestrictfitparameters = true;
    s.ocautomatic = 1;
    s.scriptparameters.Add(1.25);
    s.scriptline.Add(CString("thickness[1] = par[0] * 100"));
    s.scriptline.Add(CString(""));
    s.scriptline.Add(CString("sigma[0] = 3"));
    s.defaultscriptline.Add(CString("print(delta[1])"));
    return s;
}

TEST_F(MainWindowTest, AFileOpenedAndSavedAgainHoldsTheSameState)
{
    TempFolder folder;
    const std::string original = (folder.path() / "film.all").string();
    const std::string copy = (folder.path() / "copy.all").string();
    ASSERT_TRUE(WriteStateFile(Fixture(), original.c_str()));

    dialogs->QueueFile(original);
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    EXPECT_EQ(form->Caption(), "Ombrix - " + original);
    EXPECT_EQ(CurrentStateFileName, original);
    EXPECT_EQ(WorkingDirectory, folder.path().string() + "/");
    dialogs->QueueFile(copy);
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Save state As"));
    EXPECT_TRUE(Messages().empty());

    CStateHandler a, b;
    ASSERT_TRUE(ReadStateFile(a, original.c_str()));
    ASSERT_TRUE(ReadStateFile(b, copy.c_str()));
    // The energy box nobody edited gives back the file's wavelength to the last bit.
    EXPECT_EQ(b.lambda, a.lambda);
    EXPECT_EQ(StateFileText(b), StateFileText(a));
    // Data set 0 is never saved: it took the file's energy, resolution and polarisation.
    ASSERT_EQ(CurrentState.datasets.Count(), 3);
    EXPECT_DOUBLE_EQ(CurrentState.datasets[0].energy, 12398.326 / 1.54056);
    EXPECT_EQ(CurrentState.datasets[0].resolution, 1.23456789e-4);
    EXPECT_EQ(CurrentState.datasets[0].polarization, Fixture().polarization);
    // What the window shows after loading.
    EXPECT_EQ(form->FitTypeFrame->QEdit->Text(), "0");
    EXPECT_EQ(form->EvolutionFrame->Edit30->Text(), "123456789");
    EXPECT_TRUE(form->EvolutionFrame->CheckBox7->Checked());
    EXPECT_EQ(form->SimulationFrame->Edit2->Text(), "0.000123456789");
    EXPECT_EQ(form->PolarizationFrame->ray1sigmare->Text(), "0.123456789012345");
}

// The energy box gives back the shown state's wavelength while it shows what was written there
// in the unit it was written in; an edited box, or the other unit, is read as it stands.
TEST_F(MainWindowTest, AnUneditedEnergyBoxKeepsTheStatesWavelength)
{
    CStateHandler shown;
    shown.layers.Add(Schicht<double>());
    shown.layers.Add(Schicht<double>());
    shown.lambda = 1.54056;
    form->WriteStateToGui(shown);
    TEdit* box = form->EnergyFrame->Edit1;
    const std::string text = box->Text();
    // The box shows the energy to 15 digits; the wavelength recomputed from that text is
    // another number than the state's.
    ASSERT_NE(12398.326 / std::strtod(text.c_str(), nullptr), 1.54056);
    const auto lambdaRead = [this] {
        CStateHandler read;
        EXPECT_TRUE(form->ReadStateFromGui(read, 1));
        return read.lambda;
    };
    EXPECT_EQ(lambdaRead(), 1.54056);
    box->SetText("8000");
    EXPECT_EQ(lambdaRead(), 12398.326 / 8000.0);
    box->SetText(text);
    EXPECT_EQ(lambdaRead(), 1.54056);
    // The same text as a wavelength is a wavelength.
    form->EnergyFrame->RadioGroup1->SetItemIndex(1);
    EXPECT_EQ(lambdaRead(), std::strtod(text.c_str(), nullptr));
    EXPECT_TRUE(Messages().empty());
}

// The "key = value" lines of a state file in their order, comments and blank lines left out.
std::vector<std::pair<std::string, std::string>> KeyValueLines(const std::string& fileName)
{
    const auto trim = [](const std::string& t) {
        const auto first = t.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            return std::string();
        return t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
    };
    std::vector<std::pair<std::string, std::string>> lines;
    std::ifstream in(fileName);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        const auto equals = t.find('=');
        if (t.empty() || t[0] == '#' || equals == std::string::npos)
            continue;
        lines.emplace_back(trim(t.substr(0, equals)), trim(t.substr(equals + 1)));
    }
    return lines;
}

// A whole text that is a number in the C locale.
bool ReadNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

// Every example opened and saved again without an edit gives back every number it holds: what
// the window shows and reads back (the energy box above all) changes nothing.
TEST_F(MainWindowTest, EveryExampleOpenedAndSavedWithoutEditsKeepsEveryNumber)
{
    TempFolder folder;
    int examples = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(OMBRIX_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".all")
            continue;
        ++examples;
        const std::string original = entry.path().string();
        SCOPED_TRACE(original);
        const std::string copy = (folder.path() / entry.path().filename()).string();
        ASSERT_TRUE(form->LoadStateFile(original));
        ASSERT_TRUE(form->SaveStateFile(copy));
        EXPECT_TRUE(Messages().empty()) << Messages().front();
        // The n-th line of a key in the example against the n-th line of that key in the copy
        // (the copy also writes the keys the example leaves at their defaults).
        std::map<std::string, std::vector<std::string>> saved;
        for (const auto& [key, text] : KeyValueLines(copy))
            saved[key].push_back(text);
        std::map<std::string, std::size_t> seen;
        for (const auto& [key, text] : KeyValueLines(original)) {
            const std::size_t n = seen[key]++;
            ASSERT_LT(n, saved[key].size()) << key << " occurs " << n + 1 << " times";
            const std::string& written = saved[key][n];
            double a = 0.0, b = 0.0;
            if (ReadNumber(text, a)) {
                ASSERT_TRUE(ReadNumber(written, b)) << key << " = " << written;
                EXPECT_EQ(b, a) << key << ": " << text << " became " << written;
            } else {
                EXPECT_EQ(written, text) << key;
            }
        }
    }
    EXPECT_GE(examples, 2);
}

TEST_F(MainWindowTest, AFileOfAnotherVersionIsRefusedAndChangesNothing)
{
    TempFolder folder;
    const std::string file = (folder.path() / "future.all").string();
    WriteWholeFile(file, "fileversion = 2\nlambda = 2.5\n");
    const std::string directory = WorkingDirectory;
    dialogs->QueueFile(file);
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot open file " + file +
                                                   " or file version is not supported"});
    EXPECT_EQ(form->Caption(), "Ombrix");
    EXPECT_EQ(CurrentStateFileName, "");
    EXPECT_EQ(WorkingDirectory, directory);

    // "Save state" without a file name asks for one; a cancelled dialog saves nothing.
    dialogs->QueueCancel();
    driver::ChooseMenuItem(form, "Save state");
    EXPECT_EQ(dialogs->fileRequests.size(), 2u);
    EXPECT_TRUE(dialogs->fileRequests.back().save);
    EXPECT_EQ(dialogs->fileRequests.back().filter, "program state|*.all");
    EXPECT_EQ(dialogs->fileRequests.front().filter,
              "proram state (*.all)|*.all|All files (*.*)|*.*");
}

TEST_F(MainWindowTest, ShowLayersAndElectricFieldDrawsTheWindowsStateAndShowsTheView)
{
    form->EnergyFrame->Edit1->SetText("8048");
    form->SimulationFrame->Edit2->SetText("0");
    Schicht<double> film;
    film.d = 80.0;
    film.layer_db = CString("Fe");
    film.delta = 2.2e-5;
    CurrentState.layers.Add(CurrentState.layers[1]);
    CurrentState.layers[1] = film;
    form->ShowLayerTable(CurrentState.layers);
    ASSERT_NE(LayerSystem, nullptr);
    ASSERT_FALSE(LayerSystem->Visible());
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Show layers and electric field"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(LayerSystem->Visible());
    ASSERT_EQ(LayerSystem->state.layers.Count(), 3);
    EXPECT_EQ(LayerSystem->state.layers[1].layer_db.Str(), "Fe");
    EXPECT_DOUBLE_EQ(LayerSystem->state.lambda, 12398.326 / 8048);
}

} // namespace
