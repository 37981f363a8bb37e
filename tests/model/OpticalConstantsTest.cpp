#include "engine/model/OpticalConstants.h"

#include "engine/numbers/Units.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

using Complex = std::complex<double>;

std::string Shortest(double x)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}

Schicht<double> Layer(const std::string& material)
{
    Schicht<double> layer;
    layer.layer_db = CString(material);
    return layer;
}

// A layer with a marker in the fourth row and column, which the tensor builder leaves alone.
Schicht<double> MagneticLayer()
{
    Schicht<double> layer;
    layer.delta = 1e-3;
    layer.beta = 2e-3;
    layer.ddelta = 3e-4;
    layer.dbeta = 4e-4;
    for (int i = 0; i < 4; ++i) {
        layer.tensor.e[3][i] = Complex(7.0, 7.0);
        layer.tensor.e[i][3] = Complex(7.0, 7.0);
    }
    return layer;
}

// e0 = n^2 and Q = 2 e0 (dbeta + i ddelta), formed independently of the builder's product.
Complex E0(const Schicht<double>& l)
{
    const Complex n(1.0 - l.delta, l.beta);
    return n * n;
}
Complex QOf(const Schicht<double>& l)
{
    return 2.0 * E0(l) * Complex(l.dbeta, l.ddelta);
}

} // namespace

TEST(OpticalConstants, MagnetoOpticTensorFollowsTheMagnetisationDirection)
{
    // Off-diagonal elements in units of Q: e_ij = -eps_ijk m_k Q with
    // m = (sin phi cos gamma, sin phi sin gamma, cos phi).
    const struct {
        double gamma, phi;
        int mode;
        double xy, yx, xz, zx, yz, zy;
    } cases[] = {
        {0, 0, 1, -1, 1, 0, 0, 0, 0},   // polar: m along z
        {90, 90, 1, 0, 0, 1, -1, 0, 0}, // longitudinal: m along y
        {0, 90, 1, 0, 0, 0, 0, -1, 1},  // transverse: m along x
        {0, 90, 2, 0, 0, 0, 0, -1, 1},  // profile mode builds the same tensor
        {30, 60, 0, 0, 0, 0, 0, 0, 0},  // no magnetisation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gamma << " " << c.phi << " mode " << c.mode);
        Schicht<double> layer = MagneticLayer();
        MagnetoOpticTensor(layer, c.gamma, c.phi, c.mode);
        const ComplexMatrix4<double>& t = layer.tensor;
        const Complex Q = QOf(layer);
        const double tol = 1e-15 * std::abs(Q);
        EXPECT_EQ(layer.usetensor, c.mode == 0 ? 0 : 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::abs(t.e[i][i] - E0(layer)), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(t.e[0][1] - c.xy * Q), 0.0, tol);
        EXPECT_NEAR(std::abs(t.e[1][0] - c.yx * Q), 0.0, tol);
        EXPECT_NEAR(std::abs(t.e[0][2] - c.xz * Q), 0.0, tol);
        EXPECT_NEAR(std::abs(t.e[2][0] - c.zx * Q), 0.0, tol);
        EXPECT_NEAR(std::abs(t.e[1][2] - c.yz * Q), 0.0, tol);
        EXPECT_NEAR(std::abs(t.e[2][1] - c.zy * Q), 0.0, tol);
        // Gyrotropic: antisymmetric off the diagonal along every axis.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != j) {
                    EXPECT_EQ(t.e[i][j], -t.e[j][i]) << i << "," << j;
                }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t.e[3][i], Complex(7.0, 7.0));
            EXPECT_EQ(t.e[i][3], Complex(7.0, 7.0));
        }
    }
}

TEST(OpticalConstants, GeneralDirectionAndZeroMagneticConstants)
{
    Schicht<double> layer = MagneticLayer();
    MagnetoOpticTensor(layer, 30.0, 60.0, 1);
    const Complex Q = QOf(layer);
    const double mx = std::sin(M_PI / 3) * std::cos(M_PI / 6);
    const double my = std::sin(M_PI / 3) * std::sin(M_PI / 6);
    const double mz = std::cos(M_PI / 3);
    const double tol = 1e-15 * std::abs(Q);
    EXPECT_NEAR(std::abs(layer.tensor.e[0][1] + mz * Q), 0.0, tol);
    EXPECT_NEAR(std::abs(layer.tensor.e[0][2] - my * Q), 0.0, tol);
    EXPECT_NEAR(std::abs(layer.tensor.e[1][2] + mx * Q), 0.0, tol);

    layer.ddelta = 0.0;
    layer.dbeta = 0.0;
    MagnetoOpticTensor(layer, 30.0, 60.0, 1);
    EXPECT_EQ(layer.usetensor, 1);
    EXPECT_EQ(std::abs(layer.tensor.e[0][1]) + std::abs(layer.tensor.e[0][2]) +
                  std::abs(layer.tensor.e[1][2]),
              0.0);
}

TEST(OpticalConstants, ApplyMagnetoOpticTensorsRebuildsEveryLayer)
{
    CStateHandler state;
    state.magnetizationmode = 1;
    state.magphi = 0.0;
    for (int i = 0; i < 3; ++i) {
        Schicht<double> layer = MagneticLayer();
        layer.tensor.e[1][1] = Complex(42.0); // as if from a .e table
        layer.usetensor = 1;
        state.layers.Add(layer);
    }
    ApplyMagnetoOpticTensors(state);
    for (const Schicht<double>& layer : state.layers) {
        EXPECT_EQ(layer.usetensor, 1);
        EXPECT_NEAR(std::abs(layer.tensor.e[1][1] - E0(layer)), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(layer.tensor.e[0][1] + QOf(layer)), 0.0, 1e-15);
    }
}

TEST(OpticalConstants, FindMaterialConstantsMatchesNameAndKind)
{
    CVector<CMaterialConstants> cache;
    CMaterialConstants fe(1);
    fe.name = "Fe";
    CMaterialConstants feMaterial(0);
    feMaterial.name = "Fe";
    CMaterialConstants feo(0);
    feo.name = "FeO";
    cache.Add(fe);
    cache.Add(feo);
    cache.Add(feMaterial);
    EXPECT_EQ(FindMaterialConstants(CString("Fe"), cache, 1), 0);
    EXPECT_EQ(FindMaterialConstants(CString("Fe"), cache, 0), 2);
    EXPECT_EQ(FindMaterialConstants(CString("FeO"), cache, 0), 1);
    EXPECT_EQ(FindMaterialConstants(CString("fe"), cache, 1), -1);
    EXPECT_EQ(FindMaterialConstants(CString("F"), cache, 0), -1);
    EXPECT_EQ(FindMaterialConstants(CString(""), cache, 0), -1);
    CMaterialConstants unnamed(0);
    cache.Add(unnamed);
    EXPECT_EQ(FindMaterialConstants(CString(""), cache, 0), -1);
}

TEST(OpticalConstants, CacheLoadsEachMaterialOnceAndRetriesFailures)
{
    TempFolder dir;
    const std::string a = dir.WriteTable("A", ".db", "700 0.001 0.002\n710 0.003 0.004\n");
    const std::string b = (dir / "B").string();
    CStateHandler state;
    state.layers.Add(Layer(a));
    state.layers.Add(Layer(b));
    state.layers.Add(Layer(a));

    EXPECT_FALSE(LoadOpticalConstantsForLayers(state));
    ASSERT_EQ(state.materials.Count(), 1);
    EXPECT_EQ(state.materials[0].name.Str(), a);
    EXPECT_EQ(state.materials[0].kind, 0);

    // A is cached and not read again even though its file changed; B is tried again.
    dir.WriteTable("A", ".db", "600 0.5 0.5\n");
    dir.WriteTable("B", ".db", "650 0.001 0.002\n750 0.003 0.004\n");
    EXPECT_TRUE(LoadOpticalConstantsForLayers(state));
    ASSERT_EQ(state.materials.Count(), 2);
    EXPECT_EQ(state.materials[0].db.Count(), 2);
    EXPECT_EQ(state.materials[0].db[0].E, 700.0);
    EXPECT_EQ(state.materials[1].name.Str(), b);
    EXPECT_TRUE(LoadOpticalConstantsForLayers(state));
    EXPECT_EQ(state.materials.Count(), 2);
}

TEST(OpticalConstants, ElementModeLoadsAndSetsTheElementsOnly)
{
    TempFolder dir;
    const std::string fe =
        dir.WriteTable("Fe", ".cff", "#Fe\n#\n#1.5 2.5 3.5 4.5\n700 10 1\n710 12 3\n");
    CStateHandler state;
    state.mode = 1;
    state.layers.Add(Layer("vacuum-not-loaded"));
    ElementLayerSystem system;
    system.element = CString(fe);
    state.elementsystems.Add(system);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadOpticalConstantsForLayers(state));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(state.materials.Count(), 1);
    EXPECT_EQ(state.materials[0].kind, 1);

    state.lambda = kHc / 705.0;
    const Schicht<double> before = state.layers[0];
    // The layers' own materials are not loaded in element mode; the elements decide the result.
    EXPECT_TRUE(SetOpticalConstantsAtEnergy(state));
    EXPECT_NEAR(state.elementsystems[0].el_f1, 11.0, 1e-12);
    EXPECT_NEAR(state.elementsystems[0].el_f2, 2.0, 1e-12);
    EXPECT_EQ(state.elementsystems[0].cffheader[0], 1.5);
    EXPECT_EQ(state.elementsystems[0].cffheader[3], 4.5);
    EXPECT_EQ(state.layers[0], before);

    // The same state in material mode: its element systems take no part and do not decide.
    state.mode = 0;
    EXPECT_FALSE(SetOpticalConstantsAtEnergy(state)); // the layer's material is not loaded
    state.layers.Clear();
    state.elementsystems[0].element = CString("no-such-element");
    EXPECT_TRUE(SetOpticalConstantsAtEnergy(state));
    state.mode = 1;
    state.elementsystems[0].element = CString(fe);

    // An element outside its table fails the result and keeps its values.
    state.lambda = kHc / 800.0;
    EXPECT_FALSE(SetOpticalConstantsAtEnergy(state));
    EXPECT_NEAR(state.elementsystems[0].el_f1, 11.0, 1e-12);
}

class OpticalConstantsAtEnergy : public testing::Test
{
protected:
    TempFolder dir;
    std::string copt, si, tensor;
    CStateHandler state;

    void SetUp() override
    {
        copt = dir.WriteTable("CoPt", ".db", "700 0.001 0.002\n710 0.003 0.006\n");
        dir.WriteTable("CoPt", ".m", "700 0.0001 0.0002\n710 0.0003 0.0004\n");
        si = dir.WriteTable("Si", ".db", "600 0.01 0.02\n706 0.03 0.04\n");
        // eps_xx = 0.99 + 0.01 i at 700 eV and 0.97 + 0.03 i at 710 eV; xy = +-0.002 i.
        tensor =
            dir.WriteTable("Fe", ".e",
                           "700 0.99 0.01 0 0.002 0 0 0 -0.002 0.99 0.01 0 0 0 0 0 0 0.99 0.01\n"
                           "710 0.97 0.03 0 0.004 0 0 0 -0.004 0.97 0.03 0 0 0 0 0 0 0.97 0.03\n");
        state.layers.Add(Layer(copt));
        state.layers.Add(Layer(si));
        state.layers.Add(Layer(tensor));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(LoadOpticalConstantsForLayers(state));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(state.materials.Count(), 3);
    }
};

TEST_F(OpticalConstantsAtEnergy, LayersTakeTheInterpolatedConstants)
{
    state.lambda = kHc / 705.0;
    state.magnetizationmode = 0;
    EXPECT_TRUE(SetOpticalConstantsAtEnergy(state));
    const Schicht<double>& l = state.layers[0];
    EXPECT_NEAR(l.delta, 0.002, 1e-15);
    EXPECT_NEAR(l.beta, 0.004, 1e-15);
    EXPECT_NEAR(l.ddelta, 0.0002, 1e-16);
    EXPECT_NEAR(l.dbeta, 0.0003, 1e-16);
    EXPECT_EQ(l.usetensor, 0);
    EXPECT_NEAR(std::abs(l.tensor.e[2][2] - E0(l)), 0.0, 1e-15);
    EXPECT_EQ(l.tensor.e[0][1], Complex(0.0));

    // Magnetised: the tensor is the magneto-optic one of the interpolated constants.
    state.magnetizationmode = 1;
    EXPECT_TRUE(SetOpticalConstantsAtEnergy(state));
    EXPECT_EQ(state.layers[0].usetensor, 1);
    EXPECT_NEAR(std::abs(state.layers[0].tensor.e[0][1] + QOf(state.layers[0])), 0.0, 1e-15);

    // The .e material strictly inside its table: the interpolated .e tensor stands.
    const Schicht<double>& fe = state.layers[2];
    EXPECT_EQ(fe.usetensor, 1);
    EXPECT_EQ(fe.ddelta, 0.0);
    EXPECT_EQ(fe.dbeta, 0.0);
    EXPECT_NEAR(std::abs(fe.tensor.e[0][0] - Complex(0.98, 0.02)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(fe.tensor.e[0][1] - Complex(0.0, 0.003)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(fe.tensor.e[1][0] - Complex(0.0, -0.003)), 0.0, 1e-15);
    // delta and beta come from the derived .db table: between the roots of 0.99+0.01i and
    // 0.97+0.03i.
    const Complex n700 = std::sqrt(Complex(0.99, 0.01));
    const Complex n710 = std::sqrt(Complex(0.97, 0.03));
    EXPECT_NEAR(fe.delta, 1.0 - 0.5 * (n700.real() + n710.real()), 1e-15);
    EXPECT_NEAR(fe.beta, 0.5 * (n700.imag() + n710.imag()), 1e-15);
}

TEST_F(OpticalConstantsAtEnergy, TableEndsKeepMagneticConstantsAndTensor)
{
    // Rewrite the tables of a fresh state so that they start exactly at the state's energy.
    const double E = kHc / (kHc / 700.0);
    CStateHandler endState;
    const std::string start = dir.WriteTable(
        "Start", ".e",
        Shortest(E) + " 0.99 0.01 0 0.002 0 0 0 -0.002 0.99 0.01 0 0 0 0 0 0 0.99 0.01\n"
                      "710 0.97 0.03 0 0.004 0 0 0 -0.004 0.97 0.03 0 0 0 0 0 0 0.97 0.03\n");
    const std::string startM =
        dir.WriteTable("StartM", ".db", Shortest(E) + " 0.001 0.002\n710 0.003 0.006\n");
    dir.WriteTable("StartM", ".m", Shortest(E) + " 0.0001 0.0002\n710 0.0003 0.0004\n");
    endState.layers.Add(Layer(start));
    endState.layers.Add(Layer(startM));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadOpticalConstantsForLayers(endState));
    testing::internal::GetCapturedStdout();
    endState.lambda = kHc / 700.0;
    ASSERT_EQ(kHc / endState.lambda, E);

    EXPECT_TRUE(SetOpticalConstantsAtEnergy(endState));
    EXPECT_EQ(endState.layers[0].usetensor, 1);
    EXPECT_EQ(endState.layers[0].tensor.e[0][1], Complex(0.0, 0.002));
    EXPECT_EQ(endState.layers[1].ddelta, 0.0001);
    EXPECT_EQ(endState.layers[1].dbeta, 0.0002);
}

TEST_F(OpticalConstantsAtEnergy, LayersOutsideTheirTablesStayUnchanged)
{
    state.lambda = kHc / 708.0; // inside CoPt and Fe, above the Si table
    const Schicht<double> si = state.layers[1];
    EXPECT_FALSE(SetOpticalConstantsAtEnergy(state));
    EXPECT_EQ(state.layers[1], si);
    EXPECT_NEAR(state.layers[0].delta, 0.0026, 1e-15);
    EXPECT_EQ(state.layers[2].usetensor, 1);

    // lambda 0: an infinite energy that no table covers.
    const CVector<Schicht<double>> layers = state.layers;
    state.lambda = 0.0;
    EXPECT_FALSE(SetOpticalConstantsAtEnergy(state));
    EXPECT_EQ(state.layers, layers);

    // A layer whose material is not in the cache.
    state.lambda = kHc / 705.0;
    state.layers.Add(Layer(""));
    EXPECT_FALSE(SetOpticalConstantsAtEnergy(state));
}

TEST(OpticalConstants, CommonEnergyRangeNarrowsNothing)
{
    CStateHandler state;
    CMaterialConstants record;
    record.name = "vacuum";
    record.db.Add({700, 0, 0});
    record.db.Add({710, 0, 0});
    state.materials.Add(record);
    state.layers.Add(Layer("vacuum"));
    double emin = 0.0;
    double emax = 0.0;
    CommonEnergyRange(state, emin, emax);
    EXPECT_EQ(emin, -1e100);
    EXPECT_EQ(emax, 1e100);
}

TEST(OpticalConstants, AllMaterialsHaveMTables)
{
    CVector<CMaterialConstants> cache;
    EXPECT_TRUE(AllMaterialsHaveMTables(cache));
    CMaterialConstants magnetic;
    magnetic.m.Add({700, 0, 0});
    cache.Add(magnetic);
    EXPECT_TRUE(AllMaterialsHaveMTables(cache));
    CMaterialConstants element(1);
    element.cff.Add({700, 0, 0});
    cache.Add(element);
    EXPECT_FALSE(AllMaterialsHaveMTables(cache));
}

namespace
{

// A multilayer whose periods share two materials, with a layer of a third material outside its
// table between them: every layer gets the constants of its own record at the energy, the layer
// outside its table keeps its own, and the result reports it.
TEST(OpticalConstants, LayersSharingAMaterialGetItsConstants)
{
    const auto table = [](const char* name, double delta0, double beta0, double e0, double e1) {
        CMaterialConstants record(0);
        record.name = CString(name);
        record.db.Add({e0, delta0, beta0});
        record.db.Add({e1, 3.0 * delta0, 5.0 * beta0});
        return record;
    };
    CStateHandler state;
    state.materials.Add(table("a", 1e-3, 1e-4, 600.0, 800.0));
    state.materials.Add(table("b", 2e-3, 3e-4, 600.0, 800.0));
    state.materials.Add(table("c", 4e-3, 5e-4, 900.0, 1000.0));
    const char* names[] = {"a", "b", "a", "c", "b", "a", "b"};
    for (const char* name : names)
        state.layers.Add(Layer(name));
    state.layers[3].delta = 0.125;
    state.lambda = kHc / 650.0; // a quarter of the way through the tables of a and b
    EXPECT_FALSE(SetOpticalConstantsAtEnergy(state)); // c has no constants at 650 eV
    for (int i = 0; i < state.layers.Count(); ++i) {
        const std::string name = names[i];
        if (name == "c") {
            EXPECT_EQ(state.layers[i].delta, 0.125);
            continue;
        }
        const double delta0 = name == "a" ? 1e-3 : 2e-3;
        const double beta0 = name == "a" ? 1e-4 : 3e-4;
        EXPECT_NEAR(state.layers[i].delta, 1.5 * delta0, 1e-15) << i;
        EXPECT_NEAR(state.layers[i].beta, 2.0 * beta0, 1e-15) << i;
    }
}

} // namespace
