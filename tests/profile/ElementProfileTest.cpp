/*
 * Typed tests of BuildElementProfile, which sums the density of every element layer system in a
 * state onto a 1 Angstrom grid and turns it into delta and beta slices at the state's wavelength,
 * plus direct tests of CumulateElementLayerDepths and ElementDensityAt. Element builds a system
 * from thickness, roughness and density per layer and the factors f1 and f2. The grid starts at z
 * = -30 and has 60 slices plus the highest film, and building it cumulates the heights into the
 * state's layers as a side effect.
 */
#include "engine/profile/ElementProfile.h"
#include "tests/numbers/NumberTypes.h"
#include "tests/profile/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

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

// Each spec becomes one layer, from the bottom half-space up; its z is left as constructed until
// the heights are cumulated.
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

// Types whose size is that of float get 1e-6; all others are held to 1e-12 of the unit.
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
    // 100 Angstrom of film plus 60 slices: z runs from -30 to 129.
    ASSERT_EQ(slices.Count(), 160);
    const double unit = 4.151761541e-4; // rho 0.1, f1 10 at 1000 eV
    for (int j = 0; j < 160; ++j) {
        const double z = -30.0 + j;
        ASSERT_EQ(D(slices[j].z), z);
        // The first slice is the lower half-space and has no thickness; every other one is 1
        // Angstrom thick.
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
        // delta scales with density, 0.2 giving 2 units and 0.1 one; beta is a tenth of it because
        // f2 is a tenth of f1.
        const double delta = rho / 0.1 * unit;
        EXPECT_NEAR(D(slices[j].delta), delta, Relative<T>() * unit + 1e-6 * delta) << z;
        EXPECT_NEAR(D(slices[j].beta), delta / 10.0, Relative<T>() * unit + 1e-6 * delta) << z;
        EXPECT_EQ(D(slices[j].ddelta), 0.0);
        EXPECT_EQ(D(slices[j].dbeta), 0.0);
        EXPECT_EQ(D(slices[j].sigma), 0.0);
        EXPECT_EQ(slices[j].usetensor, 0);
        // Element slices carry the name "vacuum" and a refractive index of 1, whatever the
        // elements.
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
    // 50 + 60 slices; the roughness 4.0 of layer 0 shapes the interface at z = 0, and only the
    // first 40 slices, up to z = 9, are checked against ExactStep.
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
    // At z = 10 system one gives 0.1 x 10 = 1 unit of delta and system two 0.05 x 4 = 0.2; beta
    // adds 0.1 x 1 and 0.05 x 2.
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
    // The grid is 60 slices plus the film height: 0.5 truncates to 0, 10 + 5 gives 75, and a film
    // at or below -60 leaves no slices at all.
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

// Every system has thicknesses of its own: the grid reaches above the highest film, whichever
// system holds it. System 0 counts with any number of element layers (fewer than three: a film of
// 0), every other system only with a film between its two half-spaces.
TYPED_TEST(ElementProfile, SizeOfTheGridOverEverySystem)
{
    using T = TypeParam;
    using Layers = std::initializer_list<ElementLayerSpec>;
    const Layers fe50 = {{0.0, 0.0, 0.0}, {50.0, 3.0, 0.14}, {0.0, 0.0, 0.0}};
    const Layers o200 = {{0.0, 3.0, 0.05}, {200.0, 3.0, 0.02}, {0.0, 0.0, 0.0}};
    const Layers o50 = {{0.0, 3.0, 0.05}, {20.0, 3.0, 0.02}, {30.0, 3.0, 0.0}, {0.0, 0.0, 0.0}};
    const Layers feTwo = {{0.0, 3.0, 0.14}, {0.0, 0.0, 0.0}};
    const Layers oTwo = {{0.0, 3.0, 0.05}, {500.0, 0.0, 0.0}};
    const Layers oNegative = {{0.0, 3.0, 0.05}, {-10.0, 3.0, 0.02}, {0.0, 0.0, 0.0}};
    struct Case {
        const char* name;
        std::vector<Layers> systems;
        int count;
    };
    // A system's film is the height of its top interface: 200 wins over 50 in either order, o50's
    // 20 + 30 equals fe50's 50, and a lower system's negative total does not shrink the grid below
    // 60.
    const Case cases[] = {
        {"the second system higher", {fe50, o200}, 260},
        {"the first system higher", {o200, fe50}, 260},
        {"equal heights", {fe50, o50}, 110},
        {"a single system", {o200}, 260},
        {"system 0 of two element layers", {feTwo, o200}, 260},
        {"a second system of two element layers has no film", {fe50, oTwo}, 110},
        {"a lower system of negative total", {feTwo, oNegative}, 60},
        {"a third system highest", {fe50, o50, o200}, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStateHandler state = ElementState();
        for (const Layers& layers : c.systems)
            state.elementsystems.Add(Element(layers, 1.0, 1.0));
        CVector<Schicht<T>> slices;
        EXPECT_TRUE(BuildElementProfile<T>(&state, &slices));
        ASSERT_EQ(slices.Count(), c.count);
        // The top slice is the ambient: no system has density left there.
        EXPECT_EQ(D(slices[c.count - 1].delta), 0.0);
    }
}

// The order of the systems is the order of the sums, nothing more: Fe under an O film that reaches
// higher gives the same slices whichever of the two comes first.
TYPED_TEST(ElementProfile, TheOrderOfTheSystemsDoesNotChangeTheSlices)
{
    using T = TypeParam;
    const ElementLayerSystem fe =
        Element({{0.0, 0.0, 0.0}, {50.0, 3.0, 0.14}, {0.0, 0.0, 0.0}}, 20.0, 8.0);
    const ElementLayerSystem o =
        Element({{0.0, 3.0, 0.05}, {200.0, 3.0, 0.02}, {0.0, 0.0, 0.0}}, 7.0, 1.0);
    CStateHandler feFirst = ElementState();
    feFirst.elementsystems.Add(fe);
    feFirst.elementsystems.Add(o);
    CStateHandler oFirst = ElementState();
    oFirst.elementsystems.Add(o);
    oFirst.elementsystems.Add(fe);
    CVector<Schicht<T>> a, b;
    ASSERT_TRUE(BuildElementProfile<T>(&feFirst, &a));
    ASSERT_TRUE(BuildElementProfile<T>(&oFirst, &b));
    ASSERT_EQ(a.Count(), 260);
    ASSERT_EQ(b.Count(), 260);
    // a[180] lies at z = -30 + 180 = 150, above the Fe film that ends at 50 and inside the O film
    // that reaches 200.
    const double unitO = 4.151761541e-4 * 7.0; // rho 1 of O at 1000 eV
    for (int j = 0; j < a.Count(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(D(a[j].z), D(b[j].z));
        EXPECT_NEAR(D(a[j].delta), D(b[j].delta), 1e-6 * std::fabs(D(b[j].delta)));
        EXPECT_NEAR(D(a[j].beta), D(b[j].beta), 1e-6 * std::fabs(D(b[j].beta)));
    }
    // Inside the O film above the Fe (z = 150) only O: 0.02 mol/cm^3.
    EXPECT_NEAR(D(a[180].delta), 0.02 * unitO, 1e-6 * 0.02 * unitO);
}

// In any system: a film beyond the cap, or one that is not a number, whether or not it is the
// highest.
TYPED_TEST(ElementProfile, ThicknessesBeyondTheCapAreRefused)
{
    using T = TypeParam;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The refused film goes first into system 0, then into system 1, beside an ordinary 10
    // Angstrom film.
    for (int system = 0; system < 2; ++system) {
        for (double d : {1e12, inf, nan}) {
            SCOPED_TRACE(testing::Message() << "system " << system << ", el_d " << d);
            CStateHandler state = ElementState();
            const ElementLayerSystem film =
                Element({{0.0, 0.0, 0.1}, {10.0, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 1.0, 1.0);
            const ElementLayerSystem odd =
                Element({{0.0, 0.0, 0.1}, {d, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 1.0, 1.0);
            state.elementsystems.Add(system == 0 ? odd : film);
            state.elementsystems.Add(system == 0 ? film : odd);
            // One slice is put in beforehand, so the check shows that a refusal empties the output
            // rather than leaving it as it was.
            CVector<Schicht<T>> slices = CVector<Schicht<T>>();
            slices.Add(Schicht<T>());
            EXPECT_FALSE(BuildElementProfile<T>(&state, &slices));
            EXPECT_EQ(slices.Count(), 0);
        }
    }
    // A film summed to no number (inf - inf) in a system that is not system 0.
    CStateHandler state = ElementState();
    state.elementsystems.Add(Element({{0.0, 0.0, 0.1}, {10.0, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 1, 1));
    // inf + (-inf) cumulates to NaN at the top of the film, which is refused like a NaN thickness.
    state.elementsystems.Add(
        Element({{0.0, 0.0, 0.1}, {inf, 0.0, 0.1}, {-inf, 0.0, 0.1}, {0.0, 0.0, 0.0}}, 1, 1));
    CVector<Schicht<T>> slices;
    EXPECT_FALSE(BuildElementProfile<T>(&state, &slices));
    EXPECT_EQ(slices.Count(), 0);
}

TYPED_TEST(ElementProfile, OtherModesLeaveTheSlicesAlone)
{
    using T = TypeParam;
    CStateHandler state = ElementState();
    // Only mode 1 builds element profiles; with mode 0 the call still returns true.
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
    // Each call cumulates the heights in state again; equal slices show the second cumulation
    // starts from layers[0].z instead of adding onto the first one's result.
    EXPECT_TRUE(first == second);
}

TEST(ElementDensity, SingleLayerReachesFromBelowUpToItsHeight)
{
    ElementLayerSystem system = Element({{0.0, 0.0, 0.4}}, 1.0, 1.0);
    // A single layer is both the lower half-space and the top, so its density holds up to and
    // including z = 12.
    system.layers[0].z = 12.0;
    EXPECT_EQ(ElementDensityAt(system, -1000.0), 0.4);
    EXPECT_EQ(ElementDensityAt(system, 11.0), 0.4);
    EXPECT_EQ(ElementDensityAt(system, 12.0), 0.4); // one term: its weight cancels
    EXPECT_EQ(ElementDensityAt(system, 13.0), 0.0);
    // A system without layers has density 0 everywhere.
    EXPECT_EQ(ElementDensityAt(ElementLayerSystem(), 0.0), 0.0);
}

TEST(ElementDensity, InterfacesAndTheOuterEnds)
{
    ElementLayerSystem system =
        Element({{0.0, 3.0, 0.3}, {40.0, 0.0, 0.1}, {0.0, 0.0, 0.02}}, 1.0, 1.0);
    CVector<ElementLayerSystem> systems;
    systems.Add(system);
    // ElementDensityAt reads the interfaces from the layers' z, so cumulation has to run first.
    CumulateElementLayerDepths(&systems);
    const ElementLayerSystem& s = systems[0];
    EXPECT_EQ(s.layers[1].z, 40.0);
    for (double z : {-20.0, -3.0, 0.0, 2.0, 6.0})
        EXPECT_NEAR(ElementDensityAt(s, z), ExactStep(z, 0.0, 3.0, 0.3, 0.1), 1e-7) << z;
    // The interface at 40 is sharp because layer 1 has roughness 0; there the density is the mean
    // of 0.1 and 0.02, which is 0.06.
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
    // Layer 0 keeps its preset height -2 and its own thickness 5 is not added: layer 1 sits at -2
    // + 10 = 8 and layer 2 at 8 + 3 = 11.
    systems[0].layers[0].z = -2.0;
    systems.Add(Element({{7.0, 0.0, 0.1}}, 1.0, 1.0));
    systems.Add(ElementLayerSystem());
    CumulateElementLayerDepths(&systems);
    EXPECT_EQ(systems[0].layers[0].z, -2.0);
    EXPECT_EQ(systems[0].layers[1].z, 8.0);
    EXPECT_EQ(systems[0].layers[2].z, 11.0);
    // The one-layer system is skipped and keeps z at 0, and the empty system is passed over
    // without harm.
    EXPECT_EQ(systems[1].layers[0].z, 0.0);
}

} // namespace
