#include "engine/model/DataSetInterpolation.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Five points at unequal qz; R0, Rp and Rm are straight lines in qz with different slopes, so
// every interpolated value has the closed form of its line.
const std::vector<double> kQz = {0.1, 0.2, 0.4, 0.5, 0.8};
double LineR0(double q)
{
    return 2.0 - 3.0 * q;
}
double LineRp(double q)
{
    return 0.5 + q;
}
double LineRm(double q)
{
    return 10.0 * q;
}

CDataSet FiveLinePoints()
{
    CDataSet set;
    for (double q : kQz) {
        set.qz.Add(q);
        set.R0.Add(LineR0(q));
        set.Rp.Add(LineRp(q));
        set.Rm.Add(LineRm(q));
    }
    return set;
}

void ExpectOnLines(const DataSetPoint& p, double at, const char* label)
{
    EXPECT_NEAR(p.R0, LineR0(at), 1e-14) << label;
    EXPECT_NEAR(p.Rp, LineRp(at), 1e-14) << label;
    EXPECT_NEAR(p.Rm, LineRm(at), 1e-14) << label;
}

void ExpectReservedZero(const DataSetPoint& p)
{
    EXPECT_EQ(p.reserved0, 0.0);
    EXPECT_EQ(p.reserved1, 0.0);
    EXPECT_EQ(p.reserved2, 0.0);
}

} // namespace

TEST(DataSetInterpolation, CasesAroundTheStartPoint)
{
    const CDataSet set = FiveLinePoints();
    const std::vector<double> q = kQz; // the drivers pass a copy of the qz points
    struct Case {
        const char* label;
        double qz;
        unsigned start;
        double expectedAt; // qz on the lines at which the values must lie
    };
    const Case cases[] = {
        {"up, inside the next interval", 0.25, 1, 0.25},
        {"up, several intervals away", 0.45, 0, 0.45},
        {"up, between the last two points", 0.7, 3, 0.7},
        {"up, from n - 2 between the last two", 0.65, 3, 0.65},
        {"up, exactly on a later point", 0.4, 0, 0.4},
        {"down, inside the previous interval", 0.15, 2, 0.15},
        {"down, several intervals away", 0.12, 4, 0.12},
        {"equal to q[start]: values at start", 0.4, 2, 0.4},
        {"equal to the last point", 0.8, 4, 0.8},
        {"above the last point: values at start", 0.9, 3, 0.5},
        {"far above, start at the end", 5.0, 4, 0.8},
        {"at the first point: values at start", 0.1, 2, 0.4},
        {"below the first point: values at start", 0.05, 3, 0.5},
        {"below, start 0", -1.0, 0, 0.1},
    };
    for (const Case& c : cases) {
        const DataSetPoint p = InterpolateDataSetAtQz(set, c.qz, c.start, q.data());
        EXPECT_EQ(p.qz, c.qz) << c.label;
        ExpectReservedZero(p);
        ExpectOnLines(p, c.expectedAt, c.label);
    }
}

TEST(DataSetInterpolation, FormulaBetweenNeighbours)
{
    // Non-linear values: the result is the chord between the two neighbouring points.
    CDataSet set;
    const double qz[] = {0.0, 1.0, 3.0};
    const double r[] = {1.0, 4.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        set.qz.Add(qz[i]);
        set.R0.Add(r[i]);
    }
    // Upwards from 0 to 2.5: chord from (1, 4) to (3, 0) gives 4 - 1.5 / 2 * 4 = 1.
    EXPECT_DOUBLE_EQ(InterpolateDataSetAtQz(set, 2.5, 0, qz).R0, 1.0);
    // Downwards from 2 to 0.25: chord from (0, 1) to (1, 4) gives 1.75.
    EXPECT_DOUBLE_EQ(InterpolateDataSetAtQz(set, 0.25, 2, qz).R0, 1.75);
    // The search array is what is searched, not the set's own qz (a shifted copy, say).
    const double shifted[] = {1.0, 2.0, 4.0};
    EXPECT_DOUBLE_EQ(InterpolateDataSetAtQz(set, 3.5, 0, shifted).R0, 1.0);
}

TEST(DataSetInterpolation, EmptyCurvesGiveZero)
{
    CDataSet set = FiveLinePoints();
    set.Rp.Clear();
    set.Rm.Clear();
    const DataSetPoint p = InterpolateDataSetAtQz(set, 0.3, 1, kQz.data());
    EXPECT_NEAR(p.R0, LineR0(0.3), 1e-14);
    EXPECT_EQ(p.Rp, 0.0);
    EXPECT_EQ(p.Rm, 0.0);
    // Outside the range the start values are used, and empty curves still give 0.
    const DataSetPoint q = InterpolateDataSetAtQz(set, 9.0, 2, kQz.data());
    EXPECT_NEAR(q.R0, LineR0(0.4), 1e-14);
    EXPECT_EQ(q.Rp, 0.0);
}

TEST(DataSetInterpolation, NeverReadsOutsideACurve)
{
    const double q[] = {0.1, 0.2, 0.4, 0.5, 0.8};
    // No points at all.
    const DataSetPoint empty = InterpolateDataSetAtQz(CDataSet(), 0.3, 0, q);
    EXPECT_EQ(empty.qz, 0.3);
    EXPECT_EQ(empty.R0 + empty.Rp + empty.Rm, 0.0);
    ExpectReservedZero(empty);

    // A start index beyond the last point.
    const CDataSet set = FiveLinePoints();
    for (unsigned start : {5u, 6u, 4000000000u}) {
        const DataSetPoint p = InterpolateDataSetAtQz(set, 0.3, start, q);
        EXPECT_EQ(p.qz, 0.3);
        EXPECT_EQ(p.R0 + p.Rp + p.Rm, 0.0) << start;
    }

    // A curve shorter than qz breaks the set's invariant: nothing is read from any curve.
    CDataSet broken = FiveLinePoints();
    broken.Rm.Clear();
    broken.Rm.Add(1.0);
    const DataSetPoint p = InterpolateDataSetAtQz(broken, 0.75, 3, q);
    EXPECT_EQ(p.qz, 0.75);
    EXPECT_EQ(p.R0 + p.Rp + p.Rm, 0.0);
}
