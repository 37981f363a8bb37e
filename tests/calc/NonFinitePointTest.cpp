#include "engine/calc/NonFinitePoint.h"
#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "tests/calc/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>

namespace
{

// A film on a substrate under the vacuum layer, and above that an absorbing layer that becomes
// the ambient: the vacuum layer lies 0 Angstrom deep. At qz = 0 (a glancing angle of 0) such a
// stack gives no finite reflectivity; above it, it does. Soft x-ray constants, at 700 eV.
CStateHandler BuriedVacuumState()
{
    CStateHandler state =
        StackState({TestLayer(0.0, 2e-3, 3e-4, 3.0), TestLayer(60.0, 3e-3, 1e-3, 4.0)});
    state.layers.Add(TestLayer(0.0, 3e-3, 1e-3, 4.0));
    for (int i = 0; i < state.layers.Count(); ++i)
        state.layers[i].layer_db = CString(i == 0 ? "sub" : i == 2 ? "vacuum" : "film");
    state.materials.Add(FlatTable("sub", 2e-3, 3e-4));
    state.materials.Add(FlatTable("film", 3e-3, 1e-3));
    state.materials.Add(FlatTable("vacuum", 0.0, 0.0));
    state.lambda = EnergyToWavelength(700.0);
    return state;
}

CDataSet Points(std::initializer_list<double> qz, std::initializer_list<double> energies = {})
{
    CDataSet set;
    for (double q : qz)
        set.qz.Add(q);
    for (double e : energies)
        set.eng.Add(e);
    return set;
}

TEST(NonFinitePoint, AngleScansNameTheFirstPointAndTheEnergy)
{
    const CStateHandler state = BuriedVacuumState();
    for (const bool dichroic : {false, true}) {
        // The calculation itself fails on this set.
        CStateHandler calculated = state;
        CDataSet set = Points({0.05, 0.1, 0.15, 0.0, 0.2});
        ASSERT_EQ(dichroic ? AsymmetryDriver<double>(&set, &calculated)
                           : ReflectivityDriver<double>(&set, &calculated),
                  CalcException);
        EXPECT_EQ(NonFinitePointProblem(state, Points({0.05, 0.1, 0.15, 0.0, 0.2}),
                                        CalculationKind::AngleScan, dichroic),
                  "Error: the reflectivity at qz = 0, energy = 700 eV is not a finite number")
            << dichroic;
        // Above qz = 0 no point is at fault.
        EXPECT_EQ(NonFinitePointProblem(state, Points({0.05, 0.1, 0.15, 0.2}),
                                        CalculationKind::AngleScan, dichroic),
                  "")
            << dichroic;
        // The energy is the one the point was calculated at, as the script set it.
        CStateHandler scripted = state;
        scripted.scriptline.Add(CString("energy = 710"));
        EXPECT_EQ(NonFinitePointProblem(scripted, Points({0.05, 0.0}), CalculationKind::AngleScan,
                                        dichroic),
                  "Error: the reflectivity at qz = 0, energy = 710 eV is not a finite number")
            << dichroic;
    }
    EXPECT_EQ(NonFinitePointProblem(state, Points({}), CalculationKind::AngleScan, false), "");
}

TEST(NonFinitePoint, EnergyScansNameThePointsOwnEnergy)
{
    const CStateHandler state = BuriedVacuumState();
    EXPECT_EQ(NonFinitePointProblem(state, Points({0.05, 0.0, 0.0}, {650.0, 700.0, 750.0}),
                                    CalculationKind::EnergyScan, false),
              "Error: the reflectivity at qz = 0, energy = 700 eV is not a finite number");
    EXPECT_EQ(NonFinitePointProblem(state, Points({0.05, 0.0}, {650.0, 780.0}),
                                    CalculationKind::EnergyScan, true),
              "Error: the reflectivity at qz = 0, energy = 780 eV is not a finite number");
    // A point whose energy has no wavelength fails for that, not for its reflectivity.
    EXPECT_EQ(NonFinitePointProblem(state, Points({0.05, 0.05}, {650.0, -5.0}),
                                    CalculationKind::EnergyScan, false),
              "");
    EXPECT_EQ(NonFinitePointProblem(state, Points({0.05, 0.06}, {650.0, 700.0}),
                                    CalculationKind::EnergyScan, false),
              "");
}

// A failure that lies in the settings, the script or the layer stack, not in a point, names no
// point.
TEST(NonFinitePoint, FailuresOutsideThePointsNameNoPoint)
{
    CStateHandler state = BuriedVacuumState();
    state.resolution = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(NonFinitePointProblem(state, Points({0.0, 0.05}), CalculationKind::AngleScan, false),
              "");
    state = BuriedVacuumState();
    state.scriptline.Add(CString("error('no curve')"));
    EXPECT_EQ(NonFinitePointProblem(state, Points({0.0, 0.05}), CalculationKind::AngleScan, false),
              "");
    // The slicing cannot advance from an interface 1e20 Angstrom wide: every calculation fails
    // with result 5, with points or without.
    state = BuriedVacuumState();
    state.layersegmentationmode = 1;
    state.layers[0].sigma = 1e20;
    for (const CalculationKind kind : {CalculationKind::AngleScan, CalculationKind::EnergyScan})
        EXPECT_EQ(NonFinitePointProblem(state, Points({0.05, 0.1}, {650.0, 700.0}), kind, false),
                  "");
}

} // namespace
