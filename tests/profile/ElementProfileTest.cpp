#include "engine/profile/ElementProfile.h"
#include "tests/numbers/NumberTypes.h"
#include "tests/profile/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{

template <class T> class ElementProfile : public ::testing::Test
{
};
TYPED_TEST_SUITE(ElementProfile, AllNumberTypes);

struct ElementLayerSpec {
    double d;
    double sigma;
    double density;
};

ElementLayerSystem Element(std::initializer_list<ElementLayerSpec> layers, double f1, double f2)
{
    ElementLayerSystem system;
    for (const ElementLayerSpec& s : layers) {
        ElementLayer<double> layer;
        layer.el_d = s.d;
        layer.el_sigma = s.sigma;
        layer.el_density = s.density;
        system.layers.Add(layer);
    }
    system.el_f1 = f1;
    system.el_f2 = f2;
    return system;
}

// At lambda = 12.398326 Angstrom the energy is 1000 eV: 415.1761541 rho f / E^2 = 4.151761541e-4
// rho f.
CStateHandler ElementState()
{
    CStateHandler state;
    state.mode = 1;
    state.lambda = 12.398326;
    return state;
}

template <class T> double Relative()
{
    return sizeof(T) == sizeof(float) ? 1e-6 : 1e-12;
}

TYPED_TEST(ElementProfile, FilmOnAOneAngstromGrid)
{
    using T = TypeParam;
    CStateHandler state = ElementState();
    // Substrate density 0.2, a 100 Angstrom film of density 0.1, ambient 0; sharp interfaces.
    state.elementsystems.Add(
        Element({{0.0, 0.0, 0.2}, {100.0, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 10.0, 1.0));
    CVector<Schicht<T>> slices;
    ASSERT_TRUE(BuildElementProfile<T>(&state, &slices));
    ASSERT_EQ(slices.Count(), 160);
    const double unit = 4.151761541e-4; // rho 0.1, f1 10 at 1000 eV
    for (int j = 0; j < 160; ++j) {
        const double z = -30.0 + j;
        ASSERT_EQ(D(slices[j].z), z);
        EXPECT_EQ(D(slices[j].d), j == 0 ? 0.0 : 1.0);
        double rho = 0.0;
        if (z < 0.0)
            rho = 0.2;
        else if (z == 0.0)
            rho = 0.15; // the mean of the two neighbours at the interface
        else if (z < 100.0)
            rho = 0.1;
        else if (z == 100.0)
            rho = 0.05;
        const double delta = rho / 0.1 * unit;
        EXPECT_NEAR(D(slices[j].delta), delta, Relative<T>() * unit + 1e-6 * delta) << z;
        EXPECT_NEAR(D(slices[j].beta), delta / 10.0, Relative<T>() * unit + 1e-6 * delta) << z;
        EXPECT_EQ(D(slices[j].ddelta), 0.0);
        EXPECT_EQ(D(slices[j].dbeta), 0.0);
        EXPECT_EQ(D(slices[j].sigma), 0.0);
        EXPECT_EQ(slices[j].usetensor, 0);
        EXPECT_EQ(slices[j].layer_db.Str(), "vacuum");
        EXPECT_EQ(D(real(slices[j].n)), 1.0);
    }
    // Inside the film exactly the worked value.
    EXPECT_NEAR(D(slices[80].delta), 4.151761541e-4, 4.151761541e-4 * Relative<T>());
    EXPECT_NEAR(D(slices[80].beta), 4.151761541e-5, 4.151761541e-5 * Relative<T>());
    // The element layers' heights are cumulated.
    EXPECT_EQ(state.elementsystems[0].layers[1].z, 100.0);
    EXPECT_EQ(state.elementsystems[0].layers[2].z, 100.0);
}

TYPED_TEST(ElementProfile, RoughInterfaceFollowsTheErrorFunction)
{
    using T = TypeParam;
    CStateHandler state = ElementState();
    state.elementsystems.Add(
        Element({{0.0, 4.0, 0.3}, {50.0, 0.0, 0.1}, {0.0, 0.0, 0.1}}, 1.0, 0.0));
    CVector<Schicht<T>> slices;
    ASSERT_TRUE(BuildElementProfile<T>(&state, &slices));
    ASSERT_EQ(slices.Count(), 110);
    for (int j = 0; j < 40; ++j) {
        const double z = -30.0 + j;
        const double rho = ExactStep(z, 0.0, 4.0, 0.3, 0.1);
        EXPECT_NEAR(D(slices[j].delta), rho * 4.151761541e-4, 1e-6 * 4.151761541e-4) << z;
    }
}

TYPED_TEST(ElementProfile, SystemsAddUp)
{
    using T = TypeParam;
    CStateHandler state = ElementState();
    state.elementsystems.Add(
        Element({{0.0, 0.0, 0.0}, {20.0, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 10.0, 1.0));
    state.elementsystems.Add(
        Element({{0.0, 0.0, 0.0}, {20.0, 0.0, 0.05}, {0.0, 0.0, 0.0}}, 4.0, 2.0));
    CVector<Schicht<T>> slices;
    ASSERT_TRUE(BuildElementProfile<T>(&state, &slices));
    ASSERT_EQ(slices.Count(), 80);
    const int inside = 40; // z = 10
    EXPECT_NEAR(D(slices[inside].delta), 4.151761541e-4 * (1.0 + 0.2), 1e-9);
    EXPECT_NEAR(D(slices[inside].beta), 4.151761541e-4 * (0.1 + 0.1), 1e-9);
}

TYPED_TEST(ElementProfile, SizeOfTheGrid)
{
    using T = TypeParam;
    struct Case {
        std::initializer_list<ElementLayerSpec> layers;
        int count;
    };
    const Case cases[] = {
        {{{0.0, 0.0, 0.1}, {0.5, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 60}, // t = 0.5 truncates
        {{{0.0, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 60},                  // fewer than three layers
        {{{0.0, 0.0, 0.1}, {10.0, 0.0, 0.1}, {5.0, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 75},
        {{{0.0, 0.0, 0.1}, {-60.5, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 0},  // between -61 and -59
        {{{0.0, 0.0, 0.1}, {-200.0, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 0}, // never a negative size
    };
    for (const Case& c : cases) {
        CStateHandler state = ElementState();
        state.elementsystems.Add(Element(c.layers, 1.0, 1.0));
        CVector<Schicht<T>> slices;
        EXPECT_TRUE(BuildElementProfile<T>(&state, &slices));
        EXPECT_EQ(slices.Count(), c.count);
    }
    // No element system at all: 60 empty slices.
    CStateHandler state = ElementState();
    CVector<Schicht<T>> slices;
    EXPECT_TRUE(BuildElementProfile<T>(&state, &slices));
    ASSERT_EQ(slices.Count(), 60);
    EXPECT_EQ(D(slices[30].delta), 0.0);
}

TYPED_TEST(ElementProfile, ThicknessesBeyondTheCapAreRefused)
{
    using T = TypeParam;
    for (double d : {1e12, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        CStateHandler state = ElementState();
        state.elementsystems.Add(
            Element({{0.0, 0.0, 0.1}, {d, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 1.0, 1.0));
        CVector<Schicht<T>> slices = CVector<Schicht<T>>();
        slices.Add(Schicht<T>());
        EXPECT_FALSE(BuildElementProfile<T>(&state, &slices)) << d;
        EXPECT_EQ(slices.Count(), 0);
    }
}

TYPED_TEST(ElementProfile, OtherModesLeaveTheSlicesAlone)
{
    using T = TypeParam;
    CStateHandler state = ElementState();
    state.mode = 0;
    state.elementsystems.Add(
        Element({{0.0, 0.0, 0.1}, {10.0, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 1.0, 1.0));
    CVector<Schicht<T>> slices;
    slices.Add(Schicht<T>());
    slices[0].delta = NumberTraits<T>::FromDouble(3.0);
    const CVector<Schicht<T>> before = slices;
    EXPECT_TRUE(BuildElementProfile<T>(&state, &slices));
    EXPECT_TRUE(slices == before);
    EXPECT_EQ(state.elementsystems[0].layers[1].z, 0.0); // nothing cumulated either
}

TYPED_TEST(ElementProfile, RepeatedCallsGiveTheSameSlices)
{
    using T = TypeParam;
    CStateHandler state = ElementState();
    state.elementsystems.Add(
        Element({{0.0, 2.0, 0.1}, {30.0, 3.0, 0.2}, {0.0, 0.0, 0.0}}, 5.0, 1.0));
    CVector<Schicht<T>> first, second;
    ASSERT_TRUE(BuildElementProfile<T>(&state, &first));
    ASSERT_TRUE(BuildElementProfile<T>(&state, &second));
    EXPECT_TRUE(first == second);
}

TEST(ElementDensity, SingleLayerReachesFromBelowUpToItsHeight)
{
    ElementLayerSystem system = Element({{0.0, 0.0, 0.4}}, 1.0, 1.0);
    system.layers[0].z = 12.0;
    EXPECT_EQ(ElementDensityAt(system, -1000.0), 0.4);
    EXPECT_EQ(ElementDensityAt(system, 11.0), 0.4);
    EXPECT_EQ(ElementDensityAt(system, 12.0), 0.4); // one term: its weight cancels
    EXPECT_EQ(ElementDensityAt(system, 13.0), 0.0);
    EXPECT_EQ(ElementDensityAt(ElementLayerSystem(), 0.0), 0.0);
}

TEST(ElementDensity, InterfacesAndTheOuterEnds)
{
    ElementLayerSystem system =
        Element({{0.0, 3.0, 0.3}, {40.0, 0.0, 0.1}, {0.0, 0.0, 0.02}}, 1.0, 1.0);
    CVector<ElementLayerSystem> systems;
    systems.Add(system);
    CumulateElementLayerDepths(&systems);
    const ElementLayerSystem& s = systems[0];
    EXPECT_EQ(s.layers[1].z, 40.0);
    for (double z : {-20.0, -3.0, 0.0, 2.0, 6.0})
        EXPECT_NEAR(ElementDensityAt(s, z), ExactStep(z, 0.0, 3.0, 0.3, 0.1), 1e-7) << z;
    EXPECT_NEAR(ElementDensityAt(s, 40.0), 0.06, 1e-9);
    EXPECT_EQ(ElementDensityAt(s, 1e6), 0.02);
    EXPECT_EQ(ElementDensityAt(s, -1e6), 0.3);
    // The long double member agrees.
    EXPECT_NEAR(double(ElementDensityAt(s, 2.0L)), ElementDensityAt(s, 2.0), 1e-15);
}

TEST(ElementDensity, CumulationKeepsTheFirstHeightAndSkipsShortSystems)
{
    CVector<ElementLayerSystem> systems;
    systems.Add(Element({{5.0, 0.0, 0.1}, {10.0, 0.0, 0.1}, {3.0, 0.0, 0.1}}, 1.0, 1.0));
    systems[0].layers[0].z = -2.0;
    systems.Add(Element({{7.0, 0.0, 0.1}}, 1.0, 1.0));
    systems.Add(ElementLayerSystem());
    CumulateElementLayerDepths(&systems);
    EXPECT_EQ(systems[0].layers[0].z, -2.0);
    EXPECT_EQ(systems[0].layers[1].z, 8.0);
    EXPECT_EQ(systems[0].layers[2].z, 11.0);
    EXPECT_EQ(systems[1].layers[0].z, 0.0);
}

} // namespace
