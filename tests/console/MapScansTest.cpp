#include "console/MapScans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

struct GroupingPoint {
    double E, q, R;
    char letter;
};

// The grouping rule looked up scan by scan: the first scan in order within the tolerance whose
// letter is the point's ("v" is "s", "h" is "p"; any other letter is "s", the default sigma, so
// that such a point joins the sigma scan of its energy).
struct ReferenceScan {
    double key;
    char letter;
    std::vector<int> points;
};

char ReferenceLetter(char c)
{
    if (c == 'v')
        return 's';
    if (c == 'h')
        return 'p';
    if (c == 'p' || c == 'l' || c == 'r')
        return c;
    return 's';
}

std::vector<ReferenceScan> ReferenceGrouping(const std::vector<GroupingPoint>& points,
                                             bool byEnergy)
{
    std::vector<ReferenceScan> scans;
    for (int i = 0; i < int(points.size()); ++i) {
        const GroupingPoint& p = points[std::size_t(i)];
        const double key = byEnergy ? p.E : p.q;
        const double tolerance = byEnergy ? 0.01 : 0.001;
        const char c = ReferenceLetter(p.letter);
        bool joined = false;
        for (ReferenceScan& scan : scans) {
            if (std::fabs(scan.key - key) <= tolerance && scan.letter == c) {
                scan.points.push_back(i);
                joined = true;
                break;
            }
        }
        if (!joined)
            scans.push_back({key, c, {i}});
    }
    return scans;
}

ReflectivityMapData GroupPoints(const CStateHandler& state,
                                const std::vector<GroupingPoint>& points)
{
    ReflectivityMapData map;
    map.state = const_cast<CStateHandler*>(&state);
    for (const GroupingPoint& p : points) {
        AddMapPointToQzScans(map, p.E, p.q, p.R, p.letter);
        AddMapPointToEnergyScans(map, p.E, p.q, p.R, p.letter);
    }
    return map;
}

// Each scan holds the reflectivities (the point numbers) of the reference scan, in order.
void ExpectSameGrouping(const CVector<CDataSet>& scans, const std::vector<ReferenceScan>& reference,
                        const char* what)
{
    ASSERT_EQ(scans.Count(), int(reference.size())) << what;
    for (int i = 0; i < scans.Count(); ++i) {
        const ReferenceScan& r = reference[std::size_t(i)];
        ASSERT_EQ(scans[i].R0.Count(), int(r.points.size())) << what << " scan " << i;
        for (int k = 0; k < scans[i].R0.Count(); ++k)
            EXPECT_EQ(scans[i].R0[k], double(r.points[std::size_t(k)])) << what << " scan " << i;
        EXPECT_EQ(MapScanLetter(scans[i]), r.letter) << what << " scan " << i;
    }
}

// Points near the tolerances, with every letter, equal keys and keys that are not finite: grouped
// as a look at every scan in order groups them.
TEST(MapScanGrouping, JoinsTheFirstScanWithinTheTolerance)
{
    const double energies[] = {700.0,
                               700.01,
                               700.0100001,
                               699.99,
                               700.02,
                               700.005,
                               710.0,
                               -700.0,
                               0.0,
                               -0.0,
                               1e300,
                               -1e300,
                               1e15,
                               1e15 + 0.125,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    // 0.002 - 0.001 is 0.001 exactly in doubles: keys one whole tolerance apart.
    const double qzs[] = {0.1,    0.101, 0.1010001, 0.099,
                          0.1005, 0.2,   -0.1,      std::numeric_limits<double>::infinity(),
                          0.001,  0.002};
    const char letters[] = {'s', 'v', 'p', 'h', 'l', 'r', 'x', 's', 'p', 'L', '\0'};
    std::vector<GroupingPoint> points;
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 3000; ++i)
        points.push_back({energies[next(std::size(energies))], qzs[next(std::size(qzs))], double(i),
                          letters[next(std::size(letters))]});
    CStateHandler state;
    const ReflectivityMapData map = GroupPoints(state, points);
    ExpectSameGrouping(map.qzScans, ReferenceGrouping(points, true), "qz scans");
    ExpectSameGrouping(map.energyScans, ReferenceGrouping(points, false), "energy scans");
}

// A map of 20,000 distinct energies: every point looks at a few scans near its own, not at every
// scan made before it, and removing the 20,000 one-point scans moves no data set.
TEST(MapScanGrouping, WorkGrowsWithThePointsNotTheirSquare)
{
    constexpr int kPoints = 20000;
    std::vector<GroupingPoint> points;
    for (int i = 0; i < kPoints; ++i)
        points.push_back({500.0 + 0.05 * i, 0.05 + 0.003 * (i % 300), 1e-3, 's'});
    CStateHandler state;
    ReflectivityMapData map = GroupPoints(state, points);
    ASSERT_EQ(map.qzScans.Count(), kPoints);
    ASSERT_EQ(map.energyScans.Count(), 300);
    EXPECT_LE(map.work.scansExamined, 4LL * kPoints);

    ::testing::internal::CaptureStderr();
    RemoveShortScans(map.qzScans, map.work);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(map.qzScans.Count(), 0);
    EXPECT_EQ(map.work.setsMoved, 0);
    std::string expected;
    for (int i = 0; i < kPoints; ++i)
        expected += "delete numnber 0\n";
    EXPECT_EQ(err, expected);
}

// Each removed scan is named by the index it has when the first short scan is removed again and
// again, and a removed qz scan also by what it is; the scans that stay keep their order and each
// moves at most once.
TEST(MapScanGrouping, RemovalNamesTheIndexEachScanHasWhenItGoes)
{
    struct Case {
        std::vector<int> sizes;
        const char* named;
    };
    const Case cases[] = {
        {{15, 16, 3, 20, 1, 1, 40}, "0122"}, {{16, 17, 18}, ""}, {{1, 2, 3}, "000"},
        {{16, 1, 16, 1, 16, 1}, "123"},      {{}, ""},
    };
    for (const Case& c : cases) {
        CVector<CDataSet> sets;
        std::vector<int> kept;
        for (int size : c.sizes) {
            CDataSet set;
            for (int k = 0; k < size; ++k)
                set.qz.Add(double(k));
            set.energy = double(sets.Count());
            if (size >= 16)
                kept.push_back(sets.Count());
            sets.Add(set);
        }
        // As qz scans, each removed one is named after its line by energy, polarisation and
        // point count.
        for (const bool qzScans : {false, true}) {
            CVector<CDataSet> removing = sets;
            MapScanWork work;
            ::testing::internal::CaptureStderr();
            const int removed = RemoveShortScans(removing, work, qzScans);
            const std::string err = ::testing::internal::GetCapturedStderr();
            std::string expected;
            const char* n = c.named;
            for (std::size_t i = 0; i < c.sizes.size(); ++i) {
                const int size = c.sizes[i];
                if (size >= 16)
                    continue;
                expected += std::string("delete numnber ") + *n++ + "\n";
                if (qzScans)
                    expected += "Warning: the qz scan e=" + std::to_string(i) +
                                ".000000 p=sigma holds " + std::to_string(size) +
                                (size == 1 ? " point" : " points") +
                                ", fewer than 16; it is not fitted\n";
            }
            EXPECT_EQ(err, expected) << c.named;
            EXPECT_EQ(removed, int(c.sizes.size() - kept.size())) << c.named;
            ASSERT_EQ(removing.Count(), int(kept.size())) << c.named;
            for (int i = 0; i < removing.Count(); ++i)
                EXPECT_EQ(removing[i].energy, double(kept[std::size_t(i)])) << c.named;
            EXPECT_LE(work.setsMoved, (long long)kept.size()) << c.named;
        }
    }
}

} // namespace
