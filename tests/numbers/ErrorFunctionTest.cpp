#include "engine/numbers/ErrorFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

TEST(ErrorFunction, FirstUseFromManyThreadsAgrees)
{
    // Runs first in this executable's order only by chance; under TSan any unguarded build of the
    // table shows up as a race whatever the order.
    std::vector<std::thread> threads;
    std::vector<double> results(16);
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&results, i] { results[i] = TabulatedErf(0.5); });
    for (auto& t : threads)
        t.join();
    for (double r : results)
        EXPECT_EQ(r, results[0]);
    EXPECT_NEAR(results[0], std::erf(0.5), 3e-7);
}

TEST(ErrorFunction, TableBoundsAreExact)
{
    EXPECT_EQ(TabulatedErf(-6.0), -1.0);
    EXPECT_EQ(TabulatedErf(6.0), 1.0);
    EXPECT_EQ(TabulatedErf(-5.0), Erf(-5.0));
    EXPECT_NEAR(TabulatedErf(5.0), Erf(5.0), 1e-15);
    EXPECT_NEAR(Erf(5.0), 0.9999999999985, 1e-12);
    EXPECT_NEAR(TabulatedErf(0.0), 0.0, 1e-15);
    EXPECT_TRUE(std::isnan(TabulatedErf(std::nan(""))));
}

TEST(ErrorFunction, TableAgreesWithExactErf)
{
    double worst = 0.0;
    for (int i = 0; i <= 100000; ++i) {
        const double x = -5.0 + 10.0 * i / 100000.0;
        worst = std::max(worst, std::fabs(TabulatedErf(x) - std::erf(x)));
    }
    EXPECT_LT(worst, 3e-7);

    // At a node the table value; halfway between two nodes their mean.
    const double x10 = -5.0 + 10.0 * 10 / 19999.0;
    const double x11 = -5.0 + 10.0 * 11 / 19999.0;
    EXPECT_NEAR(TabulatedErf(x10), Erf(x10), 1e-15);
    EXPECT_NEAR(TabulatedErf(0.5 * (x10 + x11)), 0.5 * (Erf(x10) + Erf(x11)), 1e-12);
}

TEST(ErrorFunction, GammaAndErfClosedForms)
{
    EXPECT_NEAR(LnGamma(1.0), 0.0, 1e-10);
    EXPECT_NEAR(LnGamma(0.5), 0.5723649, 1e-7);
    EXPECT_NEAR(Erf(1.0), 0.8427008, 1e-7);
    EXPECT_EQ(Erf(0.0), 0.0);
    EXPECT_EQ(Erf(-1.0), -Erf(1.0));
    EXPECT_NEAR(GammaP(1.0, 2.0), 1.0 - std::exp(-2.0), 1e-6); // P(1, x) = 1 - e^-x
}
