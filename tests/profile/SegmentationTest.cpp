#include "engine/profile/Segmentation.h"
#include "engine/profile/ProfileModels.h"
#include "engine/profile/ProfileTraits.h"
#include "tests/numbers/NumberTypes.h"
#include "tests/profile/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

template <class T> class Segmentation : public ::testing::Test
{
};
TYPED_TEST_SUITE(Segmentation, AllNumberTypes);

template <class T>
CVector<Schicht<T>> Segment(CVector<Schicht<T>>& layers, int model, double min, double max,
                            double scale, bool* ok = nullptr, SlicingResult* why = nullptr)
{
    using N = NumberTraits<T>;
    CVector<Schicht<T>> slices;
    const SlicingResult result = SegmentLayers(layers, model, N::FromDouble(min),
                                               N::FromDouble(max), N::FromDouble(scale), slices);
    if (ok)
        *ok = result == SlicingResult::Sliced;
    if (why)
        *why = result;
    return slices;
}

// A walk of constant step s from `start` puts slice i's top at start + i s + s/2 and makes
// floor((end - start) / s) + 1 slices.
template <class T>
void ExpectConstantSteps(const CVector<Schicht<T>>& slices, double start, double end, double s)
{
    const int expected = int(std::floor((end - start) / s)) + 1;
    ASSERT_EQ(slices.Count(), expected);
    // The heights add up step by step in T.
    const double tolerance = sizeof(T) == sizeof(float) ? 2e-3 : 1e-9;
    for (int i = 0; i < slices.Count(); ++i)
        ASSERT_NEAR(D(slices[i].z), start + i * s + s / 2, tolerance) << i;
}

TYPED_TEST(Segmentation, FlatProfileTakesTheLargestStepExceptInFloat)
{
    using T = TypeParam;
    // Every layer alike: the gradient is exactly 0. Its floor 1e-50 gives an enormous step that
    // the maximum clamps; float has no such floor, p is 0 and the step is the minimum.
    CVector<Schicht<T>> layers =
        MakeStack<T>({{0.0, 3.0, 1e-5, 1e-6}, {40.0, 2.0, 1e-5, 1e-6}, {0.0, 0.0, 1e-5, 1e-6}});
    const CVector<Schicht<T>> slices = Segment(layers, 2, 0.5, 2.0, 1.0);
    const double step = sizeof(T) == sizeof(float) ? 0.5 : 2.0;
    ExpectConstantSteps(slices, -30.0, 70.0, step);
}

TYPED_TEST(Segmentation, RangeFollowsTheOuterRoughnesses)
{
    using T = TypeParam;
    struct Case {
        double sigma0, sigmaTop, start, end;
    };
    // Below or at 10 Angstrom the walk keeps a 30 Angstrom margin; above, three roughnesses.
    const Case cases[] = {{10.0, 10.0, -30.0, 70.0},
                          {12.0, 3.0, -36.0, 70.0},
                          {2.0, 20.0, -30.0, 100.0},
                          {0.0, 10.5, -30.0, 71.5}};
    for (const Case& c : cases) {
        CVector<Schicht<T>> layers =
            MakeStack<T>({{0.0, c.sigma0, 1e-5}, {40.0, c.sigmaTop, 2e-5}, {0.0, 0.0, 0.0}});
        // gradientscale 0: every step is the minimum, whatever the profile.
        const CVector<Schicht<T>> slices = Segment(layers, 2, 1.0, 3.0, 0.0);
        ExpectConstantSteps(slices, c.start, c.end, 1.0);
    }
}

TYPED_TEST(Segmentation, MinimumWinsWhenTheSettingsCross)
{
    using T = TypeParam;
    CVector<Schicht<T>> layers = MakeStack<T>({{0.0, 2.0, 1e-5}, {0.0, 0.0, 0.0}});
    ExpectConstantSteps(Segment(layers, 2, 3.0, 2.0, 1.0), -30.0, 30.0, 3.0);
}

TYPED_TEST(Segmentation, SlicesFollowTheProfileAtTheirCentres)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // One rough interface at 0 (sigma 5) between 1e-3 and 0, cut finely.
    CVector<Schicht<T>> layers =
        MakeStack<T>({{0.0, 5.0, 1e-3, 1e-4, 2e-4}, {0.0, 0.0, 0.0, 0.0, 0.0}});
    CVector<Schicht<T>> slices = Segment(layers, 2, 0.01, 5.0, 1.0);
    ASSERT_GT(slices.Count(), 10);
    for (int i = 1; i < slices.Count(); ++i) {
        const double centre = (D(slices[i].z) + D(slices[i - 1].z)) / 2;
        EXPECT_NEAR(D(slices[i].delta), ExactStep(centre, 0.0, 5.0, 1e-3, 0.0), 1e-9) << i;
        EXPECT_NEAR(D(slices[i].ddelta), ExactStep(centre, 0.0, 5.0, 2e-4, 0.0), 1e-9) << i;
        EXPECT_EQ(D(slices[i].sigma), 0.0);
        EXPECT_EQ(D(slices[i].d), 0.0);
        EXPECT_EQ(slices[i].layer_db.Str(), "0");
        EXPECT_EQ(D(real(slices[i].n)), 1.0);
    }
    // At the interface the profile is steepest, 1e-3 / (5 sqrt(2 pi)) per Angstrom, and a step
    // spans a change of 1e-5 (gradient scale 1).
    int middle = 1;
    for (int i = 1; i < slices.Count(); ++i)
        if (D(slices[i].z) >= 0.0) {
            middle = i;
            break;
        }
    const double steepest = 1e-3 / (5.0 * std::sqrt(2.0 * M_PI));
    EXPECT_NEAR(D(slices[middle].z) - D(slices[middle - 1].z), 1e-5 / steepest,
                0.01 * 1e-5 / steepest);
    // Far from the interface the profile is flat and the steps reach the maximum (float: the
    // minimum, its gradient being exactly 0 there).
    const double flat = sizeof(T) == sizeof(float) ? 0.01 : 5.0;
    EXPECT_NEAR(D(slices[1].z) - D(slices[0].z), flat, 1e-4);
    (void)N::FromDouble(0.0);
}

TYPED_TEST(Segmentation, FirstSliceKeepsTheValuesOfTheFirstStepCentre)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    CVector<Schicht<T>> layers = MakeStack<T>({{0.0, 12.0, 1e-3}, {0.0, 0.0, 0.0}});
    const CVector<Schicht<T>> slices = Segment(layers, 2, 2.0, 2.0, 1.0);
    ASSERT_GT(slices.Count(), 1);
    // Start -36, step 2: the first centre lies at -35.
    Schicht<T> expected;
    ProfileModelStepSum(layers, expected, N::FromDouble(-35.0));
    EXPECT_EQ(slices[0].delta, expected.delta);
    EXPECT_NEAR(D(slices[0].delta), ExactStep(-35.0, 0.0, 12.0, 1e-3, 0.0), 1e-9);
}

TYPED_TEST(Segmentation, ModelSwitch)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // Three layers with a zero-thickness middle layer tell the three models apart.
    const CVector<Schicht<T>> input =
        MakeStack<T>({{0.0, 3.0, 1e-3}, {0.0, 3.0, 5e-3}, {0.0, 0.0, 0.0}});
    struct Case {
        int model;
        void (*reference)(const CVector<Schicht<T>>&, Schicht<T>&, const T&);
    };
    const Case cases[] = {{0, &ProfileModelProduct<T>},
                          {1, &ProfileModelOccupancy<T>},
                          {2, &ProfileModelStepSum<T>},
                          {3, &ProfileModelStepSum<T>},
                          {-1, &ProfileModelStepSum<T>}};
    for (const Case& c : cases) {
        CVector<Schicht<T>> layers = input;
        const CVector<Schicht<T>> slices = Segment(layers, c.model, 1.0, 1.0, 1.0);
        ASSERT_GT(slices.Count(), 2);
        for (int i = 1; i < slices.Count(); ++i) {
            Schicht<T> expected;
            c.reference(layers, expected, (slices[i].z + slices[i - 1].z) * N::FromDouble(0.5));
            EXPECT_EQ(slices[i].delta, expected.delta) << c.model << " " << i;
        }
    }
}

TYPED_TEST(Segmentation, AmbientIsMovedAboveEverything)
{
    using T = TypeParam;
    CVector<Schicht<T>> layers = MakeStack<T>({{0.0, 2.0, 1e-5}, {7.0, 3.0, 0.0}});
    Segment(layers, 2, 1.0, 2.0, 1.0);
    EXPECT_EQ(D(layers[1].z),
              sizeof(T) == sizeof(float) ? std::numeric_limits<double>::infinity() : 1e100);
    EXPECT_EQ(layers[1].sigma, ProfileTraits<T>::RoughnessFloor());
    EXPECT_NEAR(D(layers[1].sigma), 1e-10, 1e-17);
    EXPECT_EQ(D(layers[0].z), 0.0);
}

TYPED_TEST(Segmentation, TensorFlagOfTheInnerSlices)
{
    using T = TypeParam;
    struct Case {
        int flagged;
        int expected;
    };
    // Only layers below the ambient count; the outer slices never carry the flag.
    for (const Case c : {Case{-1, 0}, Case{1, 1}, Case{2, 0}, Case{0, 1}}) {
        CVector<Schicht<T>> layers =
            MakeStack<T>({{0.0, 2.0, 1e-5}, {20.0, 2.0, 2e-5}, {0.0, 0.0, 0.0}});
        if (c.flagged >= 0)
            layers[c.flagged].usetensor = 1;
        const CVector<Schicht<T>> slices = Segment(layers, 2, 1.0, 2.0, 1.0);
        ASSERT_GT(slices.Count(), 2);
        EXPECT_EQ(slices[0].usetensor, 0);
        EXPECT_EQ(slices[slices.Count() - 1].usetensor, 0);
        for (int i = 1; i + 1 < slices.Count(); ++i)
            EXPECT_EQ(slices[i].usetensor, c.expected) << c.flagged << " " << i;
    }
}

TYPED_TEST(Segmentation, SingleStepWalk)
{
    using T = TypeParam;
    CVector<Schicht<T>> layers = MakeStack<T>({{0.0, 2.0, 1e-5}, {0.0, 0.0, 0.0}});
    layers[0].usetensor = 1;
    const CVector<Schicht<T>> slices = Segment(layers, 2, 100.0, 100.0, 1.0);
    ASSERT_EQ(slices.Count(), 1);
    EXPECT_EQ(slices[0].usetensor, 0);
    EXPECT_NEAR(D(slices[0].z), 20.0, 1e-5);
    // The values of the step centre at 20, far above the interface.
    EXPECT_NEAR(D(slices[0].delta), 0.0, 1e-12);
}

TYPED_TEST(Segmentation, SettingsWithoutAPositiveStepUseTheFloor)
{
    using T = TypeParam;
    struct Case {
        double min, max, scale;
    };
    // A new state holds 0 for all three; negative values are no better.
    const Case cases[] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {-1.0, 0.0, 0.0}, {0.0, -2.0, 5.0}};
    for (const Case& c : cases) {
        CVector<Schicht<T>> layers = MakeStack<T>({{0.05, 2.0, 1e-5}, {0.0, 0.0, 0.0}});
        bool ok = false;
        const CVector<Schicht<T>> slices = Segment(layers, 2, c.min, c.max, c.scale, &ok);
        EXPECT_TRUE(ok);
        ExpectConstantSteps(slices, -30.0, 30.05, kStepFloor);
    }
}

TEST(Segmentation, FloatFlatProfileWithoutMinimumUsesTheFloor)
{
    CVector<Schicht<float>> layers = MakeStack<float>({{0.05, 2.0, 1e-5f}, {0.0, 0.0, 1e-5f}});
    ExpectConstantSteps(Segment(layers, 2, 0.0, 2.0, 1.0), -30.0, 30.05, kStepFloor);
}

TEST(Segmentation, WalkBeyondTheCapIsRefused)
{
    // Steps of 1e-5 over 60 Angstrom would make 6 million slices.
    CVector<Schicht<float>> layers = MakeStack<float>({{0.0, 2.0, 1e-5f}, {0.0, 0.0, 0.0}});
    bool ok = true;
    SlicingResult why = SlicingResult::Sliced;
    const CVector<Schicht<float>> slices = Segment(layers, 2, 1e-5, 1e-5, 1.0, &ok, &why);
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, SlicingResult::TooManySlices);
    EXPECT_EQ(slices.Count(), 0);
}

TEST(Segmentation, WalkThatCannotAdvanceIsRefused)
{
    // The walk starts at -3e20, where a step of 1 Angstrom no longer changes the height.
    CVector<Schicht<double>> layers = MakeStack<double>({{0.0, 1e20, 1e-5}, {0.0, 0.0, 0.0}});
    bool ok = true;
    SlicingResult why = SlicingResult::Sliced;
    const CVector<Schicht<double>> slices = Segment(layers, 2, 1.0, 1.0, 1.0, &ok, &why);
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, SlicingResult::WalkCannotAdvance);
    EXPECT_EQ(slices.Count(), 0);
}

TEST(Segmentation, FewerThanTwoLayersOrAnEmptyRangeGiveNoSlices)
{
    CVector<Schicht<double>> one = MakeStack<double>({{0.0, 2.0, 1e-5}});
    bool ok = false;
    EXPECT_EQ(Segment(one, 2, 1.0, 2.0, 1.0, &ok).Count(), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(one[0].z, 0.0); // nothing written, not even the ambient override
    CVector<Schicht<double>> none;
    EXPECT_EQ(Segment(none, 2, 1.0, 2.0, 1.0).Count(), 0);
    // The top interface lies below -60: the walk's end lies below its start.
    CVector<Schicht<double>> low = MakeStack<double>({{-70.0, 2.0, 1e-5}, {0.0, 0.0, 0.0}});
    EXPECT_EQ(Segment(low, 2, 1.0, 2.0, 1.0, &ok).Count(), 0);
    EXPECT_TRUE(ok);
}

} // namespace
