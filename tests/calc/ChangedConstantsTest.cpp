#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/StateFile.h"
#include "tests/calc/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

// Optical constants that a script or a fit changes after the state was read reach every
// formalism: the full matrix takes a magnetic layer's dielectric tensor, which the state-file
// reader built from the constants it read, so that tensor must follow the new constants. A tensor
// of a .e table and one the script wrote itself stand.

namespace
{

// Soft X-rays (15 Angstrom) on a magnetic film; both rays circular of opposite helicity, so that
// delta, beta and both magnetic constants shape both curves in every formalism.
CStateHandler MagneticFilm()
{
    CStateHandler state =
        StackState({TestLayer(0.0, 2.0e-3, 5.0e-4, 4.0), TestLayer(80.0, 4.0e-3, 2.0e-3, 5.0)});
    state.layers[1].ddelta = 1.5e-3;
    state.layers[1].dbeta = 8.0e-4;
    state.lambda = 15.0;
    state.resolution = 0.001;
    state.magnetizationmode = 1;
    state.maggamma = 90.0;
    state.magphi = 90.0;
    SetRay1(state.polarization, 0.0, 0.0);
    state.polarization.ray1sigmare = std::sqrt(0.5);
    state.polarization.ray1piim = std::sqrt(0.5);
    SetRay2(state.polarization, 0.0, 0.0);
    state.polarization.ray2sigmare = std::sqrt(0.5);
    state.polarization.ray2piim = -std::sqrt(0.5);
    return state;
}

// The state as a user has it: written to a state file and read back, which builds the tensors.
CStateHandler ThroughStateFile(const CStateHandler& state)
{
    std::istringstream in(StateFileText(state));
    CStateHandler read;
    EXPECT_TRUE(ReadStateStream(read, in, nullptr));
    return read;
}

CDataSet Points()
{
    CDataSet set;
    for (int i = 0; i < 24; ++i)
        set.qz.Add(0.02 + 0.03 * i);
    return set;
}

// Rp and Rm of the asymmetry driver, one after the other.
CVector<double> Curves(CStateHandler& state)
{
    CDataSet set = Points();
    EXPECT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
    CVector<double> both = set.Rp;
    for (double r : set.Rm)
        both.Add(r);
    return both;
}

double LargestRelativeDifference(const CVector<double>& a, const CVector<double>& b)
{
    EXPECT_EQ(a.Count(), b.Count());
    double worst = 0.0;
    for (int i = 0; i < a.Count() && i < b.Count(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]) / std::fabs(b[i]));
    return worst;
}

struct ChangeCase {
    const char* array; // the script's name for the quantity
    double Schicht<double>::*field;
    double value;
    const char* text; // the value as the script writes it
};

const ChangeCase kChanges[] = {
    {"delta", &Schicht<double>::delta, 6.0e-3, "0.006"},
    {"beta", &Schicht<double>::beta, 3.0e-3, "3e-3"},
    {"deltam", &Schicht<double>::ddelta, 3.0e-3, "0.003"},
    {"betam", &Schicht<double>::dbeta, 1.6e-3, "1.6e-3"},
};

class ScriptChange : public ::testing::TestWithParam<std::tuple<int, ChangeCase>>
{
};

// A script line that sets a constant of the film gives the curves of a file that holds that value.
TEST_P(ScriptChange, GivesTheCurveOfTheSameValueInTheFile)
{
    const auto [algorithm, change] = GetParam();
    CStateHandler base = MagneticFilm();
    base.algorithm = algorithm;

    CStateHandler inFile = base;
    inFile.layers[1].*change.field = change.value;
    inFile = ThroughStateFile(inFile);

    CStateHandler scripted = base;
    scripted.scriptline.Add(CString((std::string(change.array) + "[1] = " + change.text).c_str()));
    scripted = ThroughStateFile(scripted);
    ASSERT_NE(scripted.layers[1].*change.field, change.value);

    CStateHandler unchanged = ThroughStateFile(base);
    const CVector<double> expected = Curves(inFile);
    const CVector<double> fromScript = Curves(scripted);
    ASSERT_EQ(scripted.layers[1].*change.field, change.value);
    // The change matters to the curves, so agreement shows that it reached them.
    EXPECT_GT(LargestRelativeDifference(Curves(unchanged), expected), 0.05);
    EXPECT_LT(LargestRelativeDifference(fromScript, expected), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(AlgorithmsAndQuantities, ScriptChange,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::ValuesIn(kChanges)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).array) + "Algorithm" +
                                    std::to_string(std::get<0>(info.param));
                         });

// A script that writes the values the layers already hold leaves every tensor and every curve
// bit for bit as without a script.
TEST(ChangedConstants, UnchangedConstantsKeepTheirTensorBitForBit)
{
    CStateHandler plain = MagneticFilm();
    plain.algorithm = 1;
    plain = ThroughStateFile(plain);
    const CVector<Schicht<double>> layersAsRead = plain.layers;
    CStateHandler scripted = plain;
    scripted.scriptline.Add(CString("delta[1] = delta[1]; beta[1] = beta[1]"));
    scripted.scriptline.Add(CString("deltam[1] = deltam[1]; betam[1] = betam[1]"));

    const CVector<double> curves = Curves(plain);
    const CVector<double> scriptedCurves = Curves(scripted);
    ASSERT_EQ(curves.Count(), scriptedCurves.Count());
    for (int i = 0; i < curves.Count(); ++i)
        EXPECT_EQ(scriptedCurves[i], curves[i]) << i;
    for (int i = 0; i < layersAsRead.Count(); ++i) {
        EXPECT_EQ(plain.layers[i].tensor, layersAsRead[i].tensor) << i;
        EXPECT_EQ(scripted.layers[i].tensor, layersAsRead[i].tensor) << i;
    }
}

// Tensor elements the script sets stand although the same script changes delta.
TEST(ChangedConstants, TensorWrittenByTheScriptStands)
{
    CStateHandler state = MagneticFilm();
    state.algorithm = 1;
    state.scriptline.Add(CString("exx_r[1] = 0.9; exy_i[1] = 0.002; delta[1] = 0.006"));
    state = ThroughStateFile(state);
    const ComplexMatrix4<double> asRead = state.layers[1].tensor;
    Curves(state);
    const ComplexMatrix4<double>& t = state.layers[1].tensor;
    EXPECT_EQ(state.layers[1].delta, 0.006);
    EXPECT_EQ(t.e[0][0], std::complex<double>(0.9, asRead.e[0][0].imag()));
    EXPECT_EQ(t.e[0][1], std::complex<double>(asRead.e[0][1].real(), 0.002));
    EXPECT_EQ(t.e[1][1], asRead.e[1][1]); // built from delta 0.004, not 0.006
    EXPECT_EQ(state.layers[1].usetensor, 1);
}

// A film whose material has a .e table: at an energy inside it the interpolated tensor stands,
// whatever the script does to the film's delta; the substrate's tensor, built from its .db
// constants, follows the script.
TEST(ChangedConstants, TensorOfAnETableStands)
{
    const double energy = 12398.326 / 15.0;
    CMaterialConstants film(0);
    film.name = CString("film");
    CMaterialConstants substrate(0);
    substrate.name = CString("sub");
    CMaterialConstants vacuum(0);
    vacuum.name = CString("vacuum");
    ComplexMatrix4<double> table;
    table.e[0][0] = table.e[1][1] = std::complex<double>(0.985, 0.004);
    table.e[2][2] = std::complex<double>(0.987, 0.003);
    table.e[0][1] = std::complex<double>(1e-4, 2e-4);
    table.e[1][0] = -table.e[0][1];
    for (double E : {energy - 50.0, energy + 50.0}) {
        film.db.Add(CDeltaBetaEntry{E, 4.0e-3, 2.0e-3});
        film.m.Add(CDeltaBetaEntry{E, 0.0, 0.0}); // a .e file fills the .m table as well
        film.e.Add(CEpsilonEntry{E, table});
        substrate.db.Add(CDeltaBetaEntry{E, 2.0e-3, 5.0e-4});
        vacuum.db.Add(CDeltaBetaEntry{E, 0.0, 0.0});
    }

    CStateHandler state = MagneticFilm();
    state.algorithm = 1;
    state.ocautomatic = 1;
    state.layers[0].layer_db = CString("sub");
    state.layers[1].layer_db = CString("film");
    state.materials.Add(substrate);
    state.materials.Add(film);
    state.materials.Add(vacuum);
    state.scriptline.Add(CString("delta[1] = 0.006; delta[0] = 0.003"));
    Curves(state);
    EXPECT_EQ(state.layers[1].delta, 0.006);
    EXPECT_EQ(state.layers[1].usetensor, 1);
    EXPECT_EQ(state.layers[1].tensor, table);
    const std::complex<double> n(1.0 - 0.003, 5.0e-4);
    EXPECT_EQ(state.layers[0].tensor.e[0][0], n * n);
}

} // namespace
