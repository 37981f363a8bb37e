// The commands that plot the model: the optical and magneto-optical profile of the slices, the
// element densities and the spectra of a layer's tables, each after the script before
// calculation.

#include "tests/gui/shell/script/ScriptTestSupport.h"
#include "tests/support/TempFolder.h"

#include "engine/model/OpticalConstants.h"
#include "engine/profile/SliceSystem.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace tk;

namespace
{

const TVector2& Nearest(const std::vector<TVector2>& curve, double x)
{
    return *std::min_element(curve.begin(), curve.end(), [x](const TVector2& a, const TVector2& b) {
        return std::fabs(a.x - x) < std::fabs(b.x - x);
    });
}

class ProfilePlotsTest : public ScriptWindowFixture
{
protected:
    void SetUp() override
    {
        ScriptWindowFixture::SetUp();
        startDirectory = GetCurrentDir();
    }
    // The commands make the working directory the current one; the next test starts where
    // this one did.
    void TearDown() override
    {
        SetCurrentDir(startDirectory);
        ScriptWindowFixture::TearDown();
    }

    // Every point of a curve.
    static std::vector<TVector2> Points(int curve) { return Chart->Curves[curve]; }

    std::string startDirectory;
};

// The magnetic film of the three-layer model, whose script doubles its delta and sets deltam.
CStateHandler MagneticFilm()
{
    CStateHandler s = ThreeLayerModel();
    s.layers[1].ddelta = 1e-4;
    s.layers[1].dbeta = 5e-5;
    return s;
}
const std::vector<std::string> kFilmScript = {"delta[1] = 2 * delta[1]", "deltam[1] = 3e-4"};

TEST_F(ProfilePlotsTest, ProfilesShowTheSlicesAsTheScriptLeftThem)
{
    struct Case {
        bool magnetic;
        bool illustrate;
    };
    for (const Case c :
         {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.magnetic ? "magnetic" : "optical") +
                     (c.illustrate ? ", illustrated" : ""));
        ShowModel(MagneticFilm(), {}, kFilmScript);
        form->SegmentationFrame->CheckBox1->SetChecked(c.illustrate);
        form->SegmentationFrame->CheckBox2->SetChecked(false);
        Chart->LogY = true;
        driver::Click(c.magnetic ? form->SegmentationFrame->Button10
                                 : form->SegmentationFrame->ShowProfileButton);
        EXPECT_TRUE(Messages().empty());

        // The slices of the model as the script leaves it.
        CStateHandler model = MagneticFilm();
        model.layers[1].delta = 2e-5;
        model.layers[1].ddelta = 3e-4;
        CVector<Schicht<double>> s = model.layers;
        ASSERT_EQ(
            BuildSliceSystem<double>(&s, &model.gaussfunctions, 1, 0, 2, 2.0, 3.0, 1.0, false),
            SlicingResult::Sliced);
        const int n = s.Count() - 2;
        ASSERT_GT(n, 10);
        const auto v = [&](int i) { return c.magnetic ? s[i].ddelta : s[i].delta; };
        const auto w = [&](int i) { return c.magnetic ? s[i].dbeta : s[i].beta; };

        TChart1& chart = *Chart;
        EXPECT_EQ(chart.Title, std::to_string(n) + " Layers");
        EXPECT_EQ(chart.XLabel, "z");
        EXPECT_EQ(chart.YLabel, "db");
        EXPECT_EQ(chart.CurveNames[0], c.magnetic ? "delta m" : "delta");
        EXPECT_EQ(chart.CurveNames[1], c.magnetic ? "beta m" : "beta");
        EXPECT_FALSE(chart.LogY);
        const std::vector<TVector2> p0 = Points(0), p1 = Points(1);
        ASSERT_EQ(p0.size(), std::size_t(c.illustrate ? 1 + 4 * n : 1 + n));
        ASSERT_EQ(p1.size(), std::size_t(c.illustrate ? 1 + 2 * n : 1 + n));
        EXPECT_EQ(p0[0].x, s[0].z);
        EXPECT_EQ(p0[0].y, v(0));
        EXPECT_EQ(p1[0].y, w(0));
        for (int i = 1; i <= n; ++i) {
            if (c.illustrate) {
                // A flat step over the slice with a tick to 0 at its lower edge.
                const TVector2* q = &p0[std::size_t(1 + 4 * (i - 1))];
                EXPECT_EQ(q[0].x, s[i - 1].z);
                EXPECT_EQ(q[0].y, v(i));
                EXPECT_EQ(q[1].y, 0.0);
                EXPECT_EQ(q[2].y, v(i));
                EXPECT_EQ(q[3].x, s[i].z);
                EXPECT_EQ(q[3].y, v(i));
                const TVector2* r = &p1[std::size_t(1 + 2 * (i - 1))];
                EXPECT_EQ(r[0].x, s[i - 1].z);
                EXPECT_EQ(r[1].x, s[i].z);
                EXPECT_EQ(r[1].y, w(i));
            } else {
                EXPECT_EQ(p0[std::size_t(i)].x, s[i].z);
                EXPECT_EQ(p0[std::size_t(i)].y, (v(i) + v(i + 1)) / 2.0);
                EXPECT_EQ(p1[std::size_t(i)].y, (w(i) + w(i + 1)) / 2.0);
            }
        }
        // Far from both interfaces the film's own constants, as the script set them.
        // (erfc(25 / (4.5 sqrt 2)) is about 1e-8).
        const double film[2] = {c.magnetic ? 3e-4 : 2e-5, c.magnetic ? 5e-5 : 2e-6};
        EXPECT_NEAR(Nearest(p0, 25.0).y, film[0], 1e-6 * film[0]);
        EXPECT_NEAR(Nearest(p1, 25.0).y, film[1], 1e-6 * film[1]);

        // The command is now the layer table's default.
        EXPECT_EQ(form->SegmentationFrame->ShowProfileButton->Default(), !c.magnetic);
        EXPECT_EQ(form->SegmentationFrame->Button10->Default(), c.magnetic);
        EXPECT_FALSE(form->Button3->Default());
    }
}

TEST_F(ProfilePlotsTest, AStackWithoutSlicesLeavesTheChartAsItWas)
{
    // The walk would start 3e17 Angstrom down, where a step of 3 Angstrom cannot advance the
    // height: the slicing gives no slices.
    CStateHandler s = ThreeLayerModel();
    s.layers[0].sigma = 1e17;
    ShowModel(s, {}, {});
    Chart->Title = "before";
    Chart->ClearCurve(0);
    Chart->AddPoint(0, 1.0, 2.0);
    driver::Click(form->SegmentationFrame->ShowProfileButton);
    EXPECT_EQ(Chart->Title, "before");
    EXPECT_EQ(Chart->Curves[0].size(), 1u);
}

// Element mode: one element system per element, each with the substrate, a film of `film`
// Angstrom and the ambient.
CStateHandler ElementModel(const std::vector<std::string>& elements, double film)
{
    CStateHandler s = ThreeLayerModel();
    s.layers[1].d = film;
    s.mode = 1;
    s.selectedelement = 0;
    double density = 0.01;
    for (const std::string& name : elements) {
        ElementLayerSystem system;
        system.element = CString(name);
        for (int j = 0; j < 3; ++j) {
            ElementLayer<double> layer;
            layer.el_d = j == 1 ? film : 0.0;
            layer.el_sigma = 2.0;
            layer.el_density = j == 0 ? density : j == 1 ? 2.0 * density : 0.0;
            system.layers.Add(layer);
        }
        s.elementsystems.Add(system);
        density += 0.01;
    }
    return s;
}

// The heights reach 30 Angstrom above the highest element's film, whichever element holds it.
TEST_F(ProfilePlotsTest, DensityProfilesOfEveryElementOverTheStack)
{
    struct Case {
        const char* name;
        double oxygenFilm; // the iron film is 40 Angstrom
        std::size_t points;
        double top;
    };
    const Case cases[] = {
        {"films of one height", 40.0, 100, 69.0}, // z = -30, -29, ... below 40 + 30
        {"the second element higher", 80.0, 140, 109.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStateHandler model = ElementModel({"Fe", "O"}, 40.0);
        model.elementsystems[1].layers[1].el_d = c.oxygenFilm;
        ShowModel(model, {}, {});
        Chart->AddPoint(7, 0.0, 1.0);
        driver::Click(form->OpticalConstantsFrame->ShowDensityProfilesButton);
        EXPECT_TRUE(Messages().empty());
        TChart1& chart = *Chart;
        EXPECT_EQ(chart.Title, "");
        EXPECT_EQ(chart.XLabel, "z");
        EXPECT_EQ(chart.YLabel, "density");
        EXPECT_EQ(chart.CurveNames[0], "Fe");
        EXPECT_EQ(chart.CurveNames[1], "O");
        EXPECT_TRUE(chart.Curves[7].empty());
        const double densities[2] = {0.01, 0.02};
        const double films[2] = {40.0, c.oxygenFilm};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const std::vector<TVector2> p = Points(k);
            ASSERT_EQ(p.size(), c.points);
            EXPECT_EQ(p.front().x, -30.0);
            EXPECT_EQ(p.back().x, c.top);
            // Substrate below, twice its density in the film, nothing in the ambient (roughness
            // 2).
            EXPECT_NEAR(p.front().y, densities[k], 1e-9);
            EXPECT_NEAR(Nearest(p, films[k] / 2.0).y, 2.0 * densities[k], 1e-9);
            EXPECT_NEAR(Nearest(p, films[k] + 15.0).y, 0.0, 1e-9);
            EXPECT_NEAR(p.back().y, 0.0, 1e-9);
        }
    }
}

TEST_F(ProfilePlotsTest, ANinthElementFillsTheLastCurveAfresh)
{
    ShowModel(ElementModel({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, 10.0), {}, {});
    Chart->AddPoint(8, 0.0, 1.0);
    driver::Click(form->OpticalConstantsFrame->ShowDensityProfilesButton);
    // Nine curves: the tenth element has none.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(Chart->Curves[k].size(), 70u) << k;
    EXPECT_EQ(Chart->CurveNames[8], "I");
}

TEST_F(ProfilePlotsTest, ATallStackIsSampledWithAWiderStep)
{
    ShowModel(ElementModel({"Fe"}, 1e7), {}, {});
    driver::Click(form->OpticalConstantsFrame->ShowDensityProfilesButton);
    const std::vector<TVector2> p = Points(0);
    ASSERT_FALSE(p.empty());
    EXPECT_LE(p.size(), 100000u);
    EXPECT_GE(p.size(), 99999u);
    EXPECT_EQ(p.front().x, -30.0);
    EXPECT_LT(p.back().x, 1e7 + 30.0);
}

TEST_F(ProfilePlotsTest, MaterialModeHasNoDensities)
{
    ShowModel(ThreeLayerModel(), {}, {});
    for (int c = 0; c < 9; ++c)
        Chart->AddPoint(c, 1.0, 1.0);
    Chart->Title = "before";
    driver::Click(form->OpticalConstantsFrame->ShowDensityProfilesButton);
    for (int c = 0; c < 8; ++c)
        EXPECT_TRUE(Chart->Curves[c].empty()) << c;
    EXPECT_EQ(Chart->Curves[8].size(), 1u);
    EXPECT_EQ(Chart->Title, "");
    EXPECT_EQ(Chart->YLabel, "density");
}

class SpectrumPlotsTest : public ProfilePlotsTest
{
protected:
    void SetUp() override
    {
        ProfilePlotsTest::SetUp();
        // E = 0 starts the table but is no energy to plot.
        WriteWholeFile(folder / "Fe.db", "# E delta beta\n0 1 1\n700 1e-5 2e-6\n710 1.1e-5 2.2e-6\n"
                                         "720 1.2e-5 2.4e-6\n");
        WriteWholeFile(folder / "Fe.m", "700 1e-4 2e-4\n720 3e-4 4e-4\n");
        WriteWholeFile(folder / "Si.db", "100 1e-6 1e-7\n30000 1e-6 1e-7\n");
        WorkingDirectory = folder.path().string();
        ShowModel(ThreeLayerModel(), {},
                  {"beta[1] = 2 * beta[1]", "betam[1] = betam[1] / 2", "print(energy)"});
    }
    void SelectRow(int row) { form->SchichtEingabe->SetSelection({1, row, 1, row}); }

    TempFolder folder;
};

TEST_F(SpectrumPlotsTest, DeltaAndBetaAtTheTablesEnergies)
{
    SelectRow(2); // the film
    Chart->LogY = true;
    form->ShowDeltaBetaSpectrumClick(nullptr);
    EXPECT_TRUE(Messages().empty());
    TChart1& chart = *Chart;
    EXPECT_EQ(chart.Title, "");
    EXPECT_EQ(chart.XLabel, "E");
    EXPECT_EQ(chart.YLabel, "db");
    EXPECT_EQ(chart.CurveNames[0], "delta");
    EXPECT_EQ(chart.CurveNames[1], "beta");
    EXPECT_TRUE(chart.LogY);
    const std::vector<TVector2> delta = Points(0), beta = Points(1);
    ASSERT_EQ(delta.size(), 3u);
    ASSERT_EQ(beta.size(), 3u);
    const double e[3] = {700, 710, 720}, d[3] = {1e-5, 1.1e-5, 1.2e-5},
                 b[3] = {2e-6, 2.2e-6, 2.4e-6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(delta[i].x, e[i]);
        EXPECT_EQ(delta[i].y, d[i]);
        EXPECT_EQ(beta[i].x, e[i]);
        EXPECT_EQ(beta[i].y, 2.0 * b[i]); // as the script leaves it at each energy
    }
    // The script ran once before the loop and once per energy, at that energy.
    const std::vector<std::string> output = MemoOutput();
    ASSERT_EQ(output.size(), 4u);
    EXPECT_EQ(output[1], "700");
    EXPECT_EQ(output[3], "720");
    // Nothing of it reaches the model.
    EXPECT_EQ(CurrentState.layers[1].beta, 2e-6);
}

TEST_F(SpectrumPlotsTest, DeltamAndBetamAtTheTablesEnergies)
{
    SelectRow(2);
    form->ShowDeltamBetamSpectrumClick(nullptr);
    EXPECT_TRUE(Messages().empty());
    const std::vector<TVector2> deltam = Points(0), betam = Points(1);
    ASSERT_EQ(deltam.size(), 2u);
    EXPECT_EQ(deltam[0].x, 700.0);
    EXPECT_EQ(deltam[1].y, 3e-4);
    EXPECT_EQ(betam[0].y, 1e-4);
    EXPECT_EQ(betam[1].y, 2e-4);
    EXPECT_EQ(Chart->CurveNames[0], "delta");
    EXPECT_EQ(Chart->CurveNames[1], "beta");
}

TEST_F(SpectrumPlotsTest, AMissingTableIsNamedAndTheChartKept)
{
    struct Case {
        int row;
        void (TForm1::*command)(TObject*);
        std::string message;
    };
    const std::string in = " in " + folder.path().string();
    const Case cases[] = {
        {1, &TForm1::ShowDeltaBetaSpectrumClick, "Error: Could not find file vacuum.db" + in},
        {1, &TForm1::ShowDeltamBetamSpectrumClick, "Error: Could not find file vacuum.db" + in},
        {3, &TForm1::ShowDeltamBetamSpectrumClick, "Error: Could not find file Si.m" + in},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dialogs->entries.clear();
        Chart->Title = "before";
        SelectRow(c.row);
        (form->*c.command)(nullptr);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(Chart->Title, "before");
    }
}

class ElementSpectrumTest : public ProfilePlotsTest
{
protected:
    void SetUp() override
    {
        ProfilePlotsTest::SetUp();
        // The third line of a .cff file is its header.
        // The third line of a .cff file is its header; E = 0 is no energy to plot. O's table
        // ends at 9000 eV, so Fe's 10000 eV has no sum of both elements.
        WriteWholeFile(folder / "Fe.cff", "# Fe\n# E f1 f2\n# 1 2 3 4\n0 10 0\n100 10 1\n"
                                          "700 10 2\n800 10 3\n10000 10 4\n");
        WriteWholeFile(folder / "O.cff", "# O\n# E f1 f2\n# 1 2 3 4\n50 5 0\n9000 5 0\n");
        WorkingDirectory = folder.path().string();
    }
    // Fe (and O): the film, sub-layer 1, holds 0.1 mol/cm^3 of each; the row of the film
    // selected.
    void ShowFilm(const std::vector<std::string>& elements)
    {
        CStateHandler s = ElementModel(elements, 40.0);
        for (ElementLayerSystem& system : s.elementsystems)
            system.layers[1].el_density = 0.1;
        ShowModel(s, {}, {});
        form->SchichtEingabe->SetSelection({1, 2, 1, 2});
    }

    TempFolder folder;
};

TEST_F(ElementSpectrumTest, DeltaOfOneElementIsTheClosedForm)
{
    ShowFilm({"Fe"});
    form->ShowDeltaBetaSpectrumClick(nullptr);
    EXPECT_TRUE(Messages().empty());
    const std::vector<TVector2> delta = Points(0), beta = Points(1);
    ASSERT_EQ(delta.size(), 4u);
    const double e[4] = {100, 700, 800, 10000};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(e[i]);
        EXPECT_EQ(delta[i].x, e[i]);
        // f1 10 at 0.1 mol/cm^3: 415.1761541 / E^2; f2 = i + 1 gives a tenth of that per unit.
        EXPECT_NEAR(delta[i].y, 415.1761541 / (e[i] * e[i]), 1e-13 * delta[i].y);
        EXPECT_NEAR(beta[i].y, 41.51761541 * (i + 1) / (e[i] * e[i]), 1e-13 * beta[i].y);
    }
    EXPECT_EQ(Chart->CurveNames[0], "delta");
    EXPECT_EQ(Chart->YLabel, "db");
}

TEST_F(ElementSpectrumTest, TheElementsOfTheLayerAddUp)
{
    ShowFilm({"Fe", "O"});
    form->ShowDeltaBetaSpectrumClick(nullptr);
    const std::vector<TVector2> delta = Points(0);
    // Fe's f1 10 and O's f1 5, both at 0.1 mol/cm^3, at the current element's (Fe's) energies
    // that O's table covers.
    ASSERT_EQ(delta.size(), 3u);
    EXPECT_EQ(delta.back().x, 800.0);
    for (const TVector2& p : delta)
        EXPECT_NEAR(p.y, 1.5 * 415.1761541 / (p.x * p.x), 1e-13 * p.y) << p.x;
}

TEST_F(ElementSpectrumTest, ScatteringFactorsOfTheCurrentElement)
{
    ShowFilm({"Fe", "O"});
    form->ShowScatteringFactorsClick(nullptr);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Chart->XLabel, "E");
    EXPECT_EQ(Chart->YLabel, "f");
    EXPECT_EQ(Chart->CurveNames[0], "f1");
    EXPECT_EQ(Chart->CurveNames[1], "f2");
    const std::vector<TVector2> f1 = Points(0), f2 = Points(1);
    ASSERT_EQ(f1.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f1[i].y, 10.0);
        EXPECT_EQ(f2[i].y, double(i + 1));
    }
    EXPECT_EQ(f2[3].x, 10000.0);
}

} // namespace
