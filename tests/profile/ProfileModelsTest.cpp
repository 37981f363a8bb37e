/*
 * Checks the three models that turn a stack of layers into optical constants at one height
 * (product, occupancy and step sum), and the per-layer occupancy weight, mostly for every type in
 * AllNumberTypes. Each stack comes from MakeStack, where a record gives the height of a layer's
 * upper interface and that interface's roughness. The last record stands for the ambient and is
 * given height 1e100 where it must lie above everything. A model fills one output record at a
 * chosen height, and the result is compared with the erf closed forms of the support header or
 * with values worked by hand.
 */
#include "engine/profile/ProfileModels.h"
#include "tests/numbers/NumberTypes.h"
#include "tests/profile/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

template <class T> class ProfileModels : public ::testing::Test
{
};
TYPED_TEST_SUITE(ProfileModels, AllNumberTypes);

using ModelFunction = void (*)(const CVector<Schicht<double>>&, Schicht<double>&, const double&);

// Float is recognised by its size. Double gives 3e-7, only the erf table's error, and float gives
// 1.3e-6.
template <class T> double BlendTolerance()
{
    // The erf table's accuracy, plus float's own rounding of values of order 1.
    return kErfAccuracy + (sizeof(T) == sizeof(float) ? 1e-6 : 0.0);
}

TYPED_TEST(ProfileModels, SingleInterfaceFollowsTheErrorFunction)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // Substrate 2.0 below, ambient 0.5 above an interface at 10 with roughness 3; the ambient is
    // placed above everything, as the segmentation does.
    const CVector<Schicht<T>> layers =
        MakeStack<T>({{10.0, 3.0, 2.0, 1.0, 0.4, -0.2}, {1e100, 0.0, 0.5, 0.25, 0.0, 0.0}});
    // The heights reach far below, across and far above the interface at 10, so both flat ends and
    // the erf rise are all checked.
    for (double x : {-20.0, 1.0, 7.0, 9.5, 10.0, 10.5, 13.0, 19.0, 40.0}) {
        Schicht<T> product, occupancy, sum;
        ProfileModelProduct(layers, product, N::FromDouble(x));
        ProfileModelOccupancy(layers, occupancy, N::FromDouble(x));
        ProfileModelStepSum(layers, sum, N::FromDouble(x));
        // At x = 10 this is the mean of 2.0 and 0.5, that is 1.25; at 13, one sigma above, about
        // 84% of the way to 0.5.
        const double delta = ExactStep(x, 10.0, 3.0, 2.0, 0.5);
        const double beta = ExactStep(x, 10.0, 3.0, 1.0, 0.25);
        const double ddelta = ExactStep(x, 10.0, 3.0, 0.4, 0.0);
        const double dbeta = ExactStep(x, 10.0, 3.0, -0.2, 0.0);
        // With a single interface all three models must give the same erf step.
        for (const Schicht<T>* r : {&product, &occupancy, &sum}) {
            EXPECT_NEAR(D(r->delta), delta, BlendTolerance<T>()) << x;
            EXPECT_NEAR(D(r->beta), beta, BlendTolerance<T>()) << x;
            EXPECT_NEAR(D(r->ddelta), ddelta, BlendTolerance<T>()) << x;
            EXPECT_NEAR(D(r->dbeta), dbeta, BlendTolerance<T>()) << x;
        }
    }
}

TYPED_TEST(ProfileModels, MeanModelsGiveTheLayerExactlyFarFromItsInterfaces)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // Layer 1 runs from 0 to 50, with roughness 2 at its lower interface and 3 at its upper one.
    const CVector<Schicht<T>> layers =
        MakeStack<T>({{0.0, 2.0, 3.0, 0.1}, {50.0, 3.0, 7.0, 0.2, 0.05}, {1e100, 0.0, 0.0, 0.0}});
    // 25 lies more than 7.07 sigma from both interfaces of layer 1.
    Schicht<T> product, occupancy, sum;
    ProfileModelProduct(layers, product, N::FromDouble(25.0));
    ProfileModelOccupancy(layers, occupancy, N::FromDouble(25.0));
    ProfileModelStepSum(layers, sum, N::FromDouble(25.0));
    // The product and occupancy models return the layer's value bit for bit. The step sum below
    // only comes within 1e-6, because it adds the steps together.
    for (const Schicht<T>* r : {&product, &occupancy}) {
        EXPECT_EQ(r->delta, layers[1].delta);
        EXPECT_EQ(r->beta, layers[1].beta);
        EXPECT_EQ(r->ddelta, layers[1].ddelta);
    }
    EXPECT_NEAR(D(sum.delta), 7.0, 1e-6);
    EXPECT_NEAR(D(sum.beta), 0.2, 1e-6);
    EXPECT_NEAR(D(sum.ddelta), 0.05, 1e-6);
}

TYPED_TEST(ProfileModels, AnInterfaceGivesTheMeanOfItsNeighbours)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // Layer values 3, 7 and 1. The interface at 50 gives (7 + 1) / 2 = 4, and the one at 0 gives
    // (3 + 7) / 2 = 5.
    const CVector<Schicht<T>> layers =
        MakeStack<T>({{0.0, 2.0, 3.0}, {50.0, 3.0, 7.0}, {1e100, 0.0, 1.0}});
    Schicht<T> r;
    ProfileModelProduct(layers, r, N::FromDouble(50.0));
    EXPECT_NEAR(D(r.delta), 4.0, 1e-6);
    ProfileModelOccupancy(layers, r, N::FromDouble(50.0));
    EXPECT_NEAR(D(r.delta), 4.0, 1e-6);
    ProfileModelStepSum(layers, r, N::FromDouble(0.0));
    EXPECT_NEAR(D(r.delta), 5.0, 1e-6);
}

TYPED_TEST(ProfileModels, OneLayer)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    const CVector<Schicht<T>> layers = MakeStack<T>({{10.0, 2.0, 3.0, 0.5}});
    // A lone layer has no second neighbour to step to, so the product and step sum return its
    // value, 3.0, at every height.
    for (double x : {-100.0, 10.0, 23.0, 100.0}) {
        Schicht<T> product, sum;
        ProfileModelProduct(layers, product, N::FromDouble(x));
        ProfileModelStepSum(layers, sum, N::FromDouble(x));
        EXPECT_EQ(D(product.delta), 3.0) << x;
        EXPECT_EQ(D(sum.delta), 3.0) << x;
        EXPECT_EQ(D(sum.beta), 0.5) << x;
    }
    // The occupancy model's single layer ends at its own interface: 7.07 sigma above it every
    // weight is 0 and so is every value.
    Schicht<T> below, above;
    // At 2 sigma above, the layer's weight has fallen to about 0.023, yet the value still comes
    // out as 3.0.
    ProfileModelOccupancy(layers, below, N::FromDouble(10.0 + 2.0 * 2.0));
    ProfileModelOccupancy(layers, above, N::FromDouble(10.0 + 7.5 * 2.0));
    EXPECT_NEAR(D(below.delta), 3.0, 1e-6);
    EXPECT_EQ(D(above.delta), 0.0);
    EXPECT_EQ(D(above.beta), 0.0);
}

TYPED_TEST(ProfileModels, ZeroThicknessLayer)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // Layer 1 has thickness 0: both of its interfaces lie at 0 with the same roughness.
    const CVector<Schicht<T>> layers =
        MakeStack<T>({{0.0, 2.0, 1.0}, {0.0, 2.0, 5.0}, {1e100, 0.0, 0.0}});
    Schicht<T> r;
    // Occupancy: no weight away from the interface.
    ProfileModelOccupancy(layers, r, N::FromDouble(-20.0));
    EXPECT_EQ(D(r.delta), 1.0);
    // Step sum: its two steps cancel, leaving the mean of substrate and ambient at 0.
    ProfileModelStepSum(layers, r, N::FromDouble(0.0));
    EXPECT_NEAR(D(r.delta), 0.5, 1e-6);
    ProfileModelStepSum(layers, r, N::FromDouble(-20.0));
    EXPECT_NEAR(D(r.delta), 1.0, 1e-6);
    // Product: below the interface it shares the substrate's weight, so the two are averaged.
    ProfileModelProduct(layers, r, N::FromDouble(-20.0));
    // (1 + 5) / 2 = 3. The zero-thickness layer's 5 counts fully here, although the occupancy
    // model gave it no weight.
    EXPECT_EQ(D(r.delta), 3.0);
}

TYPED_TEST(ProfileModels, TensorBlockIsBlendedAndTheRestOfTheRecordKept)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    using C = ComplexOf<T>;
    CVector<Schicht<T>> layers = MakeStack<T>({{0.0, 4.0, 1.0}, {1e100, 0.0, 0.0}});
    // No layer has its tensor flag set; the block is blended all the same.
    layers[0].tensor.e[0][1] = C(N::FromDouble(2.0), N::FromDouble(-4.0));
    layers[1].tensor.e[2][2] = C(N::FromDouble(6.0), N::FromDouble(0.0));
    layers[0].tensor.e[3][3] = C(N::FromDouble(9.0), N::FromDouble(9.0));
    for (auto model :
         {&ProfileModelProduct<T>, &ProfileModelOccupancy<T>, &ProfileModelStepSum<T>}) {
        Schicht<T> r;
        r.d = N::FromDouble(7.0);
        r.usetensor = 1;
        r.tensor.e[3][0] = C(N::FromDouble(8.0), N::FromDouble(8.0));
        r.tensor.e[1][1] = C(N::FromDouble(5.0), N::FromDouble(5.0)); // overwritten by the blend
        r.n = C(N::FromDouble(0.5), N::FromDouble(0.25));
        r.layer_density = 3.5;
        r.layer_material = CString("Fe");
        r.sigma = N::FromDouble(1.0);
        // The record is filled with values on purpose, to show which fields the models overwrite
        // and which they keep.
        model(layers, r, N::FromDouble(0.0));
        // At the interface at 0 each entry is the mean of the two layers: (2 - 4i + 0) / 2 = 1 -
        // 2i and (0 + 6) / 2 = 3.
        EXPECT_NEAR(D(real(r.tensor.e[0][1])), 1.0, 1e-6);
        EXPECT_NEAR(D(imag(r.tensor.e[0][1])), -2.0, 1e-6);
        EXPECT_NEAR(D(real(r.tensor.e[2][2])), 3.0, 1e-6);
        EXPECT_EQ(D(real(r.tensor.e[1][1])), 0.0);
        EXPECT_EQ(D(real(r.tensor.e[3][3])), 0.0); // row and column 3 are not blended
        EXPECT_EQ(D(real(r.tensor.e[3][0])), 8.0);
        // d, usetensor, n, density and material keep the caller's values. z takes the height,
        // while sigma and layer_db are reset.
        EXPECT_EQ(D(r.d), 7.0);
        EXPECT_EQ(r.usetensor, 1);
        EXPECT_EQ(D(real(r.n)), 0.5);
        EXPECT_EQ(r.layer_density, 3.5);
        EXPECT_EQ(r.layer_material.Str(), "Fe");
        EXPECT_EQ(D(r.z), 0.0);
        EXPECT_EQ(D(r.sigma), 0.0);
        EXPECT_EQ(r.layer_db.Str(), "0");
    }
}

TYPED_TEST(ProfileModels, AReusedRecordGivesTheValuesOfAFreshOne)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    const CVector<Schicht<T>> layers =
        MakeStack<T>({{0.0, 2.0, 3.0, 0.1}, {20.0, 3.0, 7.0, 0.2}, {1e100, 0.0, 1.0}});
    for (auto model :
         {&ProfileModelProduct<T>, &ProfileModelOccupancy<T>, &ProfileModelStepSum<T>}) {
        Schicht<T> reused;
        // The call at 19 first leaves the record near layer 1's values. The next call must clear
        // everything it set, or the record would differ from a fresh one.
        model(layers, reused, N::FromDouble(19.0));
        model(layers, reused, N::FromDouble(1.0));
        Schicht<T> fresh;
        model(layers, fresh, N::FromDouble(1.0));
        EXPECT_TRUE(reused == fresh);
    }
}

TYPED_TEST(ProfileModels, LayerOccupancyMatchesTheClosedForm)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // Layer 0 has no interface below, so its reference form uses one at -1e10 with roughness 1.
    // The ambient likewise gets one at 1e10 above.
    const CVector<Schicht<T>> layers =
        MakeStack<T>({{0.0, 2.0}, {8.0, 3.0}, {30.0, 0.0}, {1e100, 0.0}});
    // The zero roughness of the interface at 30 is replaced by this floor, which makes the
    // reference a sharp cut there.
    const double floor = 1e-10;
    for (double x : {-5.0, 0.0, 2.0, 6.0, 8.0, 12.0, 29.0, 31.0}) {
        const T z = N::FromDouble(x);
        EXPECT_NEAR(D(LayerOccupancy(layers, 0, z)), ExactOccupancy(x, -1e10, 1.0, 0.0, 2.0), 1e-6)
            << x;
        EXPECT_NEAR(D(LayerOccupancy(layers, 1, z)), ExactOccupancy(x, 0.0, 2.0, 8.0, 3.0), 1e-6)
            << x;
        EXPECT_NEAR(D(LayerOccupancy(layers, 2, z)), ExactOccupancy(x, 8.0, 3.0, 30.0, floor), 1e-6)
            << x;
        EXPECT_NEAR(D(LayerOccupancy(layers, 3, z)), ExactOccupancy(x, 30.0, floor, 1e10, 1.0),
                    1e-6)
            << x;
        // Indices outside the list name no layer.
        for (int j : {-1, 4, 1000})
            EXPECT_EQ(D(LayerOccupancy(layers, j, z)), 0.0);
    }
}

TYPED_TEST(ProfileModels, EmptyStackGivesZeros)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // With no layers every model leaves zeros in the optical constants, but it still writes the
    // height into z.
    const CVector<Schicht<T>> none;
    for (auto model :
         {&ProfileModelProduct<T>, &ProfileModelOccupancy<T>, &ProfileModelStepSum<T>}) {
        Schicht<T> r;
        r.delta = N::FromDouble(4.0);
        model(none, r, N::FromDouble(1.0));
        EXPECT_EQ(D(r.delta), 0.0);
        EXPECT_EQ(D(r.z), 1.0);
    }
    EXPECT_EQ(D(LayerOccupancy(none, 0, N::FromDouble(0.0))), 0.0);
}

TEST(ProfileModels, SharpInterfaceIsAStepAtItsHeight)
{
    // Roughness 0 is replaced by 1e-10: a step 1e-10 wide at the interface.
    const CVector<Schicht<double>> layers = MakeStack<double>({{5.0, 0.0, 1.0}, {1e100, 0.0, 0.0}});
    Schicht<double> r;
    // 1e-8 is 100 floor widths away, so in double the step has fully turned and the values are
    // exactly 1 and 0.
    ProfileModelStepSum(layers, r, 5.0 - 1e-8);
    EXPECT_EQ(r.delta, 1.0);
    ProfileModelStepSum(layers, r, 5.0 + 1e-8);
    EXPECT_EQ(r.delta, 0.0);
    // Exactly at the interface the layer's weight is one half.
    ProfileModelOccupancy(layers, r, 5.0);
    EXPECT_NEAR(r.delta, 0.5, 1e-9);
}

TEST(ProfileModels, NanHeightFlowsOn)
{
    const CVector<Schicht<double>> layers = MakeStack<double>({{5.0, 1.0, 1.0}, {1e100, 0.0, 0.0}});
    Schicht<double> r;
    // A NaN height is passed through the erf into the result and is not replaced by any finite
    // value.
    ProfileModelStepSum(layers, r, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(r.delta));
}

} // namespace
