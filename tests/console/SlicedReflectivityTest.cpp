#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// The finely sliced error-function profile of a rough multilayer, computed exactly by the
// Parratt recursion, against the same stack with Nevot-Croce factors: the two descriptions of a
// gaussian roughness agree while qz sigma stays moderate.

namespace
{

struct Curve {
    std::vector<double> qz;
    std::vector<double> r;
};

Curve ParseCurve(const std::string& text)
{
    Curve c;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        double q = 0.0, r = 0.0;
        if (std::sscanf(line.c_str(), "%le %le", &q, &r) == 2) {
            c.qz.push_back(q);
            c.r.push_back(r);
        }
    }
    return c;
}

struct MultilayerCase {
    const char* name;
    std::vector<TestLayer> layers; // substrate first, ambient last
    double qzmax;                  // 2 / the largest roughness
    double period;                 // qz of one fringe of the whole stack, 2 pi / thickness
};

std::string StackText(const std::vector<TestLayer>& layers, const std::string& settings)
{
    std::ostringstream s;
    s << "# Complete Status of Ombrix\n# File Version\nfileversion = 1\n\n"
      << "# layer configuration\nlayerversion = 3\n";
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const TestLayer& l = layers[i];
        s << "# layer " << i << "\n layer = " << i << "\n  layer_d = " << l.d
          << "\n  layer_db = " << l.db << "\n  layer_delta = " << l.delta
          << "\n  layer_beta = " << l.beta << "\n  layer_sigma = " << l.sigma << "\n\n";
    }
    s << "\n" << settings;
    return s.str();
}

std::vector<MultilayerCase> Cases()
{
    // Iron and alumina at Cu K-alpha on silicon.
    const TestLayer si{7.6e-6, 1.75e-7, 3.0};
    const TestLayer ambient{};
    std::vector<TestLayer> periodic{si};
    for (int i = 0; i < 5; ++i) {
        periodic.push_back({2.2e-5, 2.8e-6, 2.0, 50.0});
        periodic.push_back({1.1e-5, 1.3e-7, 4.0, 45.0});
    }
    periodic.push_back(ambient);
    std::vector<TestLayer> smooth{
        {7.6e-6, 1.75e-7, 1.0}, {2.2e-5, 2.8e-6, 1.0, 120.0}, {1.1e-5, 1.3e-7, 1.0, 40.0}, ambient};
    std::vector<TestLayer> rough{
        {7.6e-6, 1.75e-7, 4.0}, {2.2e-5, 2.8e-6, 3.0, 80.0}, {4e-6, 5e-8, 4.0, 60.0}, ambient};
    return {{"five iron-alumina bilayers, sigma 2 and 4", periodic, 0.5, 2.0 * M_PI / 475.0},
            {"bilayer, sigma 1", smooth, 2.0, 2.0 * M_PI / 160.0},
            {"bilayer, sigma 3 and 4", rough, 0.5, 2.0 * M_PI / 140.0}};
}

class SlicedReflectivity : public ConsoleFolder
{
};

TEST_F(SlicedReflectivity, FineSlicingAgreesWithNevotCroce)
{
    for (const MultilayerCase& c : Cases()) {
        char grid[160];
        std::snprintf(grid, sizeof grid,
                      "lambda = 1.54056\nresolution = 0\nqzmax = %g\nnumberofpoints = 301\n",
                      c.qzmax);
        Write("nc.all", StackText(c.layers, grid));
        Write("sliced.all", StackText(c.layers, std::string(grid) + "layersegmentationmode = 1\n"
                                                                    "minlayerthickness = 0.1\n"
                                                                    "maxlayerthickness = 0.2\n"
                                                                    "gradientscale = 1\n"
                                                                    "segmentationmodel = 2\n"));
        const ProgramRun nc = Run("nc.all -refl");
        const ProgramRun sliced = Run("sliced.all -refl");
        ASSERT_EQ(nc.exitCode, 0) << c.name;
        ASSERT_EQ(sliced.exitCode, 0) << c.name;
        const Curve a = ParseCurve(nc.out);
        const Curve b = ParseCurve(sliced.out);
        ASSERT_EQ(a.qz.size(), 301u) << c.name;
        ASSERT_EQ(b.qz.size(), 301u) << c.name;
        double worst = 0.0;
        for (std::size_t i = 0; i < a.qz.size(); ++i) {
            // The curve's local maximum: the highest point within one fringe either side.
            double local = 0.0;
            for (std::size_t j = 0; j < a.qz.size(); ++j)
                if (std::fabs(a.qz[j] - a.qz[i]) <= c.period)
                    local = std::max(local, a.r[j]);
            const double deviation = std::fabs(b.r[i] - a.r[i]) / local;
            worst = std::max(worst, deviation);
            EXPECT_LE(deviation, 0.04) << c.name << " at qz " << a.qz[i];
        }
        // The comparison is not empty: the two descriptions do differ a little.
        EXPECT_GT(worst, 1e-4) << c.name;
    }
}

// A stack that cannot be sliced ends -refl with result 5 and one line on standard error that says
// why: more slices than the cap (with the cap), or a walk that cannot advance. The line is said
// once for the calculation, and the code's text stands on a line of its own.
TEST_F(SlicedReflectivity, AStackThatCannotBeSlicedIsNamedOnceWithItsReason)
{
    struct Case {
        TestLayer substrate;
        TestLayer film;
        std::string reason;
    };
    const std::string tooMany =
        "Error: the layer segmentation would need more than 1000000 slices; "
        "raise minlayerthickness or maxlayerthickness, or lower "
        "gradientscale\n";
    const std::string noAdvance =
        "Error: the layer segmentation cannot advance: its slices would be too thin to change the "
        "heights they start from; lower the roughnesses or thicknesses that reach so far\n";
    const Case cases[] = {
        // 200,000 Angstrom in the 0.1 Angstrom slices of a state without slice settings.
        {{7.6e-6, 1.75e-7, 3.0}, {2.2e-5, 2.8e-6, 4.0, 200000.0}, tooMany},
        // The walk starts at -3e20 Angstrom, where 0.1 Angstrom does not change the height.
        {{7.6e-6, 1.75e-7, 1e20}, {2.2e-5, 2.8e-6, 4.0, 200.0}, noAdvance},
    };
    for (const Case& c : cases) {
        Write("film.all", StackText({c.substrate, c.film, {}},
                                    "lambda = 1.54056\nresolution = 0\nqzmax = 0.2\n"
                                    "numberofpoints = 4\nlayersegmentationmode = 1\n"));
        const ProgramRun run = Run("film.all -refl");
        EXPECT_EQ(run.exitCode, 1) << c.reason;
        EXPECT_EQ(run.out, "#error\n") << c.reason;
        const size_t at = run.err.find(c.reason);
        ASSERT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Error: the layer segmentation", at + 1), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("Error: the layer segmentation"), at) << run.err;
        EXPECT_NE(run.err.find("\nError: Unknown Error"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Unknown ErrorError"), std::string::npos) << run.err;
    }
}

} // namespace
