#include "engine/profile/SliceSystem.h"
#include "tests/numbers/NumberTypes.h"
#include "tests/profile/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{

template <class T> class SliceSystem : public ::testing::Test
{
};
TYPED_TEST_SUITE(SliceSystem, AllNumberTypes);

// Layers as the drivers hand them over: thicknesses d, heights not yet cumulated.
template <class T> CVector<Schicht<T>> FilmStack(double ddelta = 1e-3, double dbeta = 2e-4)
{
    using N = NumberTraits<T>;
    CVector<Schicht<T>> layers = MakeStack<T>({{0.0, 3.0, 1e-5, 1e-6, ddelta, dbeta},
                                               {0.0, 2.0, 2e-5, 3e-6, ddelta, dbeta},
                                               {0.0, 0.0, 0.0, 0.0, ddelta, dbeta}});
    layers[1].d = N::FromDouble(40.0);
    layers[2].d = N::FromDouble(25.0); // the ambient's thickness is carried along, never used
    return layers;
}

template <class T>
bool Build(CVector<Schicht<T>>& layers, const CVector<CGaussFunc>& gauss, int segmentation,
           int magnetization, double min, double max, double scale, bool coupling)
{
    using N = NumberTraits<T>;
    return BuildSliceSystem<T>(&layers, &gauss, segmentation, magnetization, 2, N::FromDouble(min),
                               N::FromDouble(max), N::FromDouble(scale),
                               coupling) == SlicingResult::Sliced;
}

CGaussFunc Gauss(double delta, double beta, double width, double z, int bind = -1)
{
    CGaussFunc g(delta, beta, width, z);
    g.bindtolayer = bind;
    return g;
}

double Bell(double y, double z, double width)
{
    return std::exp(-(y - z) * (y - z) / (2.0 * width * width));
}

TYPED_TEST(SliceSystem, ModeZeroLeavesTheLayersUntouched)
{
    using T = TypeParam;
    CVector<Schicht<T>> layers = FilmStack<T>();
    layers[1].usetensor = 1;
    const CVector<Schicht<T>> before = layers;
    CVector<CGaussFunc> gauss;
    gauss.Add(Gauss(0.5, 0.5, 3.0, 10.0));
    EXPECT_TRUE(Build(layers, gauss, 0, 2, 1.0, 2.0, 1.0, true));
    EXPECT_TRUE(layers == before); // not even the heights are cumulated
}

TYPED_TEST(SliceSystem, SlicesCarryTheirThicknessesOverTheCumulatedStack)
{
    using T = TypeParam;
    CVector<Schicht<T>> layers = FilmStack<T>();
    const CVector<CGaussFunc> none;
    ASSERT_TRUE(Build(layers, none, 1, 0, 1.0, 1.0, 1.0, false));
    // Heights 0 and 40 after cumulation: the walk runs from -30 to 70 in steps of 1.
    ASSERT_EQ(layers.Count(), 101);
    EXPECT_EQ(D(layers[0].d), 0.0);
    EXPECT_NEAR(D(layers[100].z), 70.5, 1e-3);
    for (int i = 1; i < layers.Count(); ++i) {
        EXPECT_EQ(layers[i].d, layers[i].z - layers[i - 1].z) << i;
        EXPECT_EQ(D(layers[i].sigma), 0.0);
    }
    // Deep inside the film (centre 20) the slice holds the film's constants.
    EXPECT_NEAR(D(layers[50].delta), 2e-5, 1e-11);
}

// One row of the magnetisation table: the functions, the coupling, and the expected ddelta and
// dbeta of a slice with centre y (the stack's own ddelta 1e-3 and dbeta 2e-4 are flat).
struct MagnetisationCase {
    const char* name;
    std::vector<CGaussFunc> gauss;
    bool coupling;
    std::function<double(double)> ddelta;
    std::function<double(double)> dbeta;
};

std::vector<MagnetisationCase> MagnetisationCases()
{
    const double c = 1e-3;
    const double b = 2e-4;
    CGaussFunc spline = Gauss(1e-3, 0.0, 1.0, 0.0);
    spline.usespline = true;
    // A Catmull-Rom spline reproduces a straight line on evenly spaced points; it covers
    // x_1 .. x_(n-2), here -10 .. 30.
    for (double x = -20.0; x <= 40.0; x += 10.0)
        spline.spline.AddPoint(x, 0.1 + 0.01 * x);
    CGaussFunc silent = Gauss(0.0, 0.0, 1.0, std::numeric_limits<double>::quiet_NaN());
    auto flat = [c](double) { return c; };
    auto flatBeta = [b](double) { return b; };
    return {
        {"sum, every layer",
         {Gauss(2e-3, 1e-4, 5.0, 20.0)},
         true,
         [c](double y) { return c + 2e-3 * Bell(y, 20.0, 5.0); },
         [b](double y) { return b + 1e-4 * Bell(y, 20.0, 5.0); }},
        {"product, every layer",
         {Gauss(0.5, -0.25, 5.0, 20.0)},
         false,
         [c](double y) { return c * (1.0 + 0.5 * Bell(y, 20.0, 5.0)); },
         [b](double y) { return b * (1.0 - 0.25 * Bell(y, 20.0, 5.0)); }},
        {"sum, bound to the film (1 counted from the ambient)",
         {Gauss(2e-3, 0.0, 8.0, 35.0, 1)},
         true,
         [c](double y) {
             return c + ExactOccupancy(y, 0.0, 3.0, 40.0, 2.0) * 2e-3 * Bell(y, 35.0, 8.0);
         },
         flatBeta},
        {"product, bound to the substrate (2)",
         {Gauss(0.5, 0.0, 8.0, 0.0, 2)},
         false,
         [c](double y) {
             return c * (1.0 + ExactOccupancy(y, -1e10, 1.0, 0.0, 3.0) * 0.5 * Bell(y, 0.0, 8.0));
         },
         flatBeta},
        {"sum, bound to the ambient (0)",
         {Gauss(2e-3, 0.0, 8.0, 40.0, 0)},
         true,
         [c](double y) {
             return c + ExactOccupancy(y, 40.0, 2.0, 1e10, 1.0) * 2e-3 * Bell(y, 40.0, 8.0);
         },
         flatBeta},
        {"bound to none (N)", {Gauss(2e-3, 1e-4, 5.0, 20.0, 3)}, true, flat, flatBeta},
        {"bound above N", {Gauss(2e-3, 1e-4, 5.0, 20.0, 4)}, true, flat, flatBeta},
        {"bound far above N", {Gauss(2e-3, 1e-4, 5.0, 20.0, 1000)}, false, flat, flatBeta},
        {"bound below -1", {Gauss(2e-3, 1e-4, 5.0, 20.0, -2)}, true, flat, flatBeta},
        {"both amplitudes 0", {silent}, true, flat, flatBeta},
        {"width 0", {Gauss(2e-3, 1e-4, 0.0, 20.0)}, true, flat, flatBeta},
        {"spline",
         {spline},
         true,
         [c](double y) { return y < -10.0 || y > 30.0 ? c : c + 1e-3 * (0.1 + 0.01 * y); },
         flatBeta},
        {"two functions, sum",
         {Gauss(2e-3, 0.0, 5.0, 10.0), Gauss(-1e-3, 0.0, 3.0, 30.0)},
         true,
         [c](double y) { return c + 2e-3 * Bell(y, 10.0, 5.0) - 1e-3 * Bell(y, 30.0, 3.0); },
         flatBeta},
        {"two functions, product",
         {Gauss(0.5, 0.0, 5.0, 10.0), Gauss(-0.3, 0.0, 3.0, 30.0)},
         false,
         [c](double y) {
             return c * (1.0 + 0.5 * Bell(y, 10.0, 5.0)) * (1.0 - 0.3 * Bell(y, 30.0, 3.0));
         },
         flatBeta},
    };
}

TYPED_TEST(SliceSystem, MagnetisationProfileOnAOneAngstromGrid)
{
    using T = TypeParam;
    // The occupancy weights come from the erf table; float keeps about 7 digits.
    const double relative = sizeof(T) == sizeof(float) ? 2e-6 : 1e-12;
    const double weight = 3e-7;
    for (const MagnetisationCase& m : MagnetisationCases()) {
        CVector<CGaussFunc> gauss;
        for (const CGaussFunc& g : m.gauss)
            gauss.Add(g);
        CVector<Schicht<T>> slices = FilmStack<T>();
        // Minimum and maximum 1: slice i >= 1 has its centre at the integer height i - 30.
        ASSERT_TRUE(Build(slices, gauss, 1, 2, 1.0, 1.0, 1.0, m.coupling)) << m.name;
        ASSERT_EQ(slices.Count(), 101);
        for (int i = 1; i < slices.Count(); ++i) {
            const double y = i - 30.0;
            ASSERT_NEAR(D((slices[i].z + slices[i - 1].z) / NumberTraits<T>::FromDouble(2.0)), y,
                        1e-4);
            const double dd = m.ddelta(y);
            const double db = m.dbeta(y);
            EXPECT_NEAR(D(slices[i].ddelta), dd, relative * std::abs(dd) + weight * 2e-3)
                << m.name << " y " << y;
            EXPECT_NEAR(D(slices[i].dbeta), db, relative * std::abs(db) + weight * 1e-4)
                << m.name << " y " << y;
        }
        // Slice 0, the substrate half-space, never carries the profile.
        EXPECT_NEAR(D(slices[0].ddelta), 1e-3, 1e-3 * relative) << m.name;
    }
}

TYPED_TEST(SliceSystem, ProfileOnlyWithItsModeAndMoreThanOneSlice)
{
    using T = TypeParam;
    CVector<CGaussFunc> gauss;
    gauss.Add(Gauss(2e-3, 1e-4, 50.0, 20.0));
    for (int mode : {0, 1, 3}) {
        CVector<Schicht<T>> slices = FilmStack<T>();
        ASSERT_TRUE(Build(slices, gauss, 1, mode, 1.0, 1.0, 1.0, true));
        for (int i = 0; i < slices.Count(); ++i)
            EXPECT_NEAR(D(slices[i].ddelta), 1e-3, 1e-9) << mode << " " << i;
    }
    // A walk of one step leaves one slice, which gets no profile.
    CVector<Schicht<T>> single = FilmStack<T>();
    ASSERT_TRUE(Build(single, gauss, 1, 2, 200.0, 200.0, 1.0, true));
    ASSERT_EQ(single.Count(), 1);
    EXPECT_NEAR(D(single[0].ddelta), 1e-3, 1e-9);
}

TYPED_TEST(SliceSystem, ProductCouplingKeepsANonMagneticSliceNonMagnetic)
{
    using T = TypeParam;
    CVector<CGaussFunc> gauss;
    gauss.Add(Gauss(0.5, 0.5, 5.0, 20.0));
    CVector<Schicht<T>> product = FilmStack<T>(0.0, 0.0);
    ASSERT_TRUE(Build(product, gauss, 1, 2, 1.0, 1.0, 1.0, false));
    CVector<Schicht<T>> sum = FilmStack<T>(0.0, 0.0);
    ASSERT_TRUE(Build(sum, gauss, 1, 2, 1.0, 1.0, 1.0, true));
    for (int i = 0; i < product.Count(); ++i)
        EXPECT_EQ(D(product[i].ddelta), 0.0);
    EXPECT_NEAR(D(sum[50].ddelta), 0.5, 1e-6); // centre 20: the full amplitude
}

TYPED_TEST(SliceSystem, FewerThanTwoLayers)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    CVector<Schicht<T>> one = MakeStack<T>({{4.0, 2.0, 1e-5}});
    one[0].d = N::FromDouble(9.0);
    const CVector<CGaussFunc> none;
    EXPECT_TRUE(Build(one, none, 1, 2, 1.0, 1.0, 1.0, false));
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(D(one[0].z), 4.0);
    CVector<Schicht<T>> empty;
    EXPECT_TRUE(Build(empty, none, 1, 2, 1.0, 1.0, 1.0, false));
    EXPECT_EQ(empty.Count(), 0);
}

TEST(SliceSystem, BeyondTheSliceCapTheVectorIsEmptied)
{
    CVector<Schicht<double>> layers = FilmStack<double>();
    const CVector<CGaussFunc> none;
    // Steps of 1e-5 Angstrom over 100 Angstrom: ten million slices.
    EXPECT_FALSE(Build(layers, none, 1, 0, 1e-5, 1e-5, 1.0, false));
    EXPECT_EQ(layers.Count(), 0);
}

TEST(SliceSystem, CumulationAndThicknesses)
{
    CVector<Schicht<double>> layers = MakeStack<double>({{5.0}, {0.0}, {0.0}, {0.0}});
    layers[0].d = 100.0; // the substrate's thickness is never used
    layers[1].d = 10.0;
    layers[2].d = 2.5;
    layers[3].d = 7.0;
    CumulateLayerDepths(&layers);
    EXPECT_EQ(layers[0].z, 5.0);
    EXPECT_EQ(layers[1].z, 15.0);
    EXPECT_EQ(layers[2].z, 17.5);
    EXPECT_EQ(layers[3].z, 24.5);
    layers[2].z = 20.0;
    LayerThicknessesFromDepths(&layers);
    EXPECT_EQ(layers[0].d, 100.0);
    EXPECT_EQ(layers[1].d, 10.0);
    EXPECT_EQ(layers[2].d, 5.0);
    EXPECT_EQ(layers[3].d, 4.5);
}

} // namespace
