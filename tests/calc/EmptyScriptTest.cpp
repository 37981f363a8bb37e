#include "engine/calc/Drivers.h"
#include "engine/numbers/Units.h"
#include "tests/calc/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A state without script lines is computed without an interpreter: every driver must leave the
// same curves and the same state as with a script whose Start does nothing.

namespace
{

// 2.9343 Angstrom does not survive the round trip through the energy 12398.326 / lambda, so a
// driver that skipped the settings' pass through the script would keep a different wavelength.
constexpr double kLambda = 2.9343;

CStateHandler FilmState()
{
    CStateHandler state =
        StackState({TestLayer(0.0, 7.6e-6, 1.75e-7, 3.0), TestLayer(80.0, 2.2e-5, 3.2e-6, 4.0)});
    state.lambda = kLambda;
    state.resolution = 0.002;
    state.layers[0].layer_db = CString("sub");
    state.layers[1].layer_db = CString("film");
    state.materials.Add(FlatTable("sub", 7.6e-6, 1.75e-7, 100.0, 30000.0));
    state.materials.Add(FlatTable("film", 2.2e-5, 3.2e-6, 100.0, 30000.0));
    state.materials.Add(FlatTable("vacuum", 0.0, 0.0, 100.0, 30000.0));
    return state;
}

struct DriverCase {
    const char* name;
    std::function<int(CDataSet*, CStateHandler*)> run;
};

const DriverCase kDrivers[] = {
    {"reflectivity", ReflectivityDriver<double>},
    {"asymmetry", AsymmetryDriver<double>},
    {"energy scan", EScanDriver<double>},
    {"dichroic energy scan", DicEScanDriver<double>},
};

TEST(EmptyScript, DriversLeaveWhatAScriptThatDoesNothingLeaves)
{
    for (const DriverCase& driver : kDrivers) {
        SCOPED_TRACE(driver.name);
        CStateHandler plain = FilmState();
        CStateHandler scripted = FilmState();
        scripted.scriptline.Add(CString("-- Start does nothing"));
        CDataSet a = QzSet({0.02, 0.05, 0.11});
        for (double e : {4200.0, 4225.5, 4300.0})
            a.eng.Add(e);
        CDataSet b = a;
        ASSERT_EQ(driver.run(&a, &plain), 1);
        ASSERT_EQ(driver.run(&b, &scripted), 1);
        EXPECT_EQ(a, b);
        EXPECT_EQ(plain.lambda, scripted.lambda);
        plain.scriptline = scripted.scriptline;
        EXPECT_EQ(plain, scripted);
    }
    // The wavelength did pass through the energy.
    CStateHandler scripted = FilmState();
    scripted.scriptline.Add(CString("-- Start does nothing"));
    CDataSet set = QzSet({0.05});
    ASSERT_EQ(ReflectivityDriver<double>(&set, &scripted), 1);
    EXPECT_NE(scripted.lambda, kLambda);
    EXPECT_EQ(scripted.lambda, EnergyToWavelength(12398.326 / kLambda));
}

// The interpreter's settings test also holds without one: an energy that is not finite leaves
// the wavelength as it was.
TEST(EmptyScript, WavelengthWithoutFiniteEnergyIsKept)
{
    for (double lambda : {0.0, -0.0}) {
        CStateHandler plain = FilmState();
        plain.lambda = lambda;
        CStateHandler scripted = plain;
        scripted.scriptline.Add(CString("-- Start does nothing"));
        CDataSet a = QzSet({0.05});
        CDataSet b = a;
        EXPECT_EQ(ReflectivityDriver<double>(&a, &plain),
                  ReflectivityDriver<double>(&b, &scripted));
        EXPECT_EQ(std::signbit(plain.lambda), std::signbit(scripted.lambda));
        EXPECT_EQ(plain.lambda, scripted.lambda);
    }
}

} // namespace
