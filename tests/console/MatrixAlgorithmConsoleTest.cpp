#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

class MatrixAlgorithmConsole : public ConsoleFolder
{
};

// The (qz, R) columns of -refl.
std::vector<std::pair<double, double>> ParsedCurve(const std::string& out)
{
    std::vector<std::pair<double, double>> points;
    std::istringstream lines(out);
    double q, r;
    while (lines >> q >> r)
        points.emplace_back(q, r);
    return points;
}

TEST_F(MatrixAlgorithmConsole, MatrixFormalismsEqualParrattOnRandomRoughStacks)
{
    // Random isotropic stacks of one to four films on a substrate, rough interfaces, with the
    // resolution kernel: the full matrix (algorithm 1) and the Zak formalism (algorithm 2) print
    // the Parratt curve.
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> delta(2e-6, 3e-5), beta(1e-8, 3e-6), d(8.0, 160.0),
        sigma(0.0, 9.0);
    for (int sample = 0; sample < 6; ++sample) {
        std::ostringstream layers;
        const int films = 1 + sample % 4;
        std::string text = "# Complete Status of Ombrix\n# File Version\nfileversion = 1\n\n"
                           "# layer configuration\nlayerversion = 3\n";
        for (int i = 0; i <= films + 1; ++i) {
            const bool ambient = i == films + 1;
            char line[256];
            std::snprintf(line, sizeof(line),
                          "# layer %d\n layer = %d\n  layer_d = %.17g\n  layer_db = vacuum\n"
                          "  layer_delta = %.17g\n  layer_beta = %.17g\n  layer_sigma = %.17g\n\n",
                          i, i, i == 0 || ambient ? 0.0 : d(random), ambient ? 0.0 : delta(random),
                          ambient ? 0.0 : beta(random), ambient ? 0.0 : sigma(random));
            text += line;
        }
        text += "\nlambda = 1.54056\nresolution = 0.0015\nqzmax = 0.35\nnumberofpoints = 36\n";
        Write("parratt.all", text + "algorithm = 0\n");
        const ProgramRun parratt = Run("parratt.all -refl");
        ASSERT_EQ(parratt.exitCode, 0) << parratt.err;
        const auto expected = ParsedCurve(parratt.out);
        ASSERT_EQ(expected.size(), 36u) << parratt.out;
        for (int algorithm : {1, 2}) {
            Write("matrix.all", text + "algorithm = " + std::to_string(algorithm) + "\n");
            const ProgramRun matrix = Run("matrix.all -refl");
            ASSERT_EQ(matrix.exitCode, 0) << matrix.err;
            const auto actual = ParsedCurve(matrix.out);
            ASSERT_EQ(actual.size(), expected.size()) << matrix.out;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(actual[i].first, expected[i].first);
                // The samples of qz = 0 lie below 1e-4 rad, where the matrix formalisms hold the
                // angle at 1e-4 and the Parratt recursion does not.
                if (i == 0)
                    continue;
                // Six printed decimals of the mantissa: one unit in the last place.
                EXPECT_NEAR(actual[i].second, expected[i].second, 1.5e-6 * expected[i].second)
                    << "algorithm " << algorithm << " stack " << sample << " point " << i;
            }
        }
    }
}

} // namespace
