#include "engine/fit/LevenbergMarquardtSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kOptions[LM_OPTS_SZ] = {1e-3, 1e-15, 1e-15, 1e-20, 1e-6};

// Straight line y = a + b t sampled at fixed abscissae; p = (a, b).
struct Line {
    std::vector<double> t;
    int calls = 0;
};

void LineModel(double* p, double* hx, int /*m*/, int n, void* adata)
{
    auto* line = static_cast<Line*>(adata);
    ++line->calls;
    for (int i = 0; i < n; ++i)
        hx[i] = p[0] + p[1] * line->t[i];
}

// Eleven points t = 0 .. 5 of y = 1.5 + 2.5 t with a fixed, zero-free perturbation.
struct LineData {
    Line line;
    std::vector<double> y;
    LineData()
    {
        const double noise[] = {0.12, -0.31, 0.05,  0.22, -0.17, -0.04,
                                0.29, -0.08, -0.21, 0.14, 0.03};
        for (int i = 0; i < 11; ++i) {
            line.t.push_back(0.5 * i);
            y.push_back(1.5 + 2.5 * line.t.back() + noise[i]);
        }
    }
};

// Ordinary least squares in closed form: X = [1 t], (X^T X) beta = X^T y.
struct OrdinaryLeastSquares {
    double a, b, ssr;
    double inverse[2][2]; // (X^T X)^-1
};

OrdinaryLeastSquares SolveLine(const std::vector<double>& t, const std::vector<double>& y)
{
    const double n = static_cast<double>(t.size());
    double st = 0, stt = 0, sy = 0, sty = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        st += t[i];
        stt += t[i] * t[i];
        sy += y[i];
        sty += t[i] * y[i];
    }
    const double det = n * stt - st * st;
    OrdinaryLeastSquares r{};
    r.b = (n * sty - st * sy) / det;
    r.a = (sy - r.b * st) / n;
    r.inverse[0][0] = stt / det;
    r.inverse[0][1] = r.inverse[1][0] = -st / det;
    r.inverse[1][1] = n / det;
    for (size_t i = 0; i < t.size(); ++i)
        r.ssr += std::pow(y[i] - r.a - r.b * t[i], 2);
    return r;
}

TEST(LevenbergMarquardtSolver, StraightLineGivesLeastSquaresEstimateAndCovariance)
{
    LineData data;
    const OrdinaryLeastSquares expected = SolveLine(data.line.t, data.y);
    double p[2] = {0.0, 0.0};
    double info[LM_INFO_SZ];
    double covar[4];
    const int iterations = dlevmar_bc_dif(LineModel, p, data.y.data(), 2, 11, nullptr, nullptr, 100,
                                          kOptions, info, nullptr, covar, &data.line);
    ASSERT_GE(iterations, 1);
    EXPECT_NEAR(p[0], expected.a, 1e-10);
    EXPECT_NEAR(p[1], expected.b, 1e-10);
    EXPECT_NEAR(info[1], expected.ssr, 1e-12);
    const double sigma2 = expected.ssr / (11 - 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(covar[i * 2 + j], sigma2 * expected.inverse[i][j],
                        1e-8 * std::abs(sigma2 * expected.inverse[i][j]))
                << i << "," << j;
    EXPECT_DOUBLE_EQ(dlevmar_stddev(covar, 2, 1), std::sqrt(covar[3]));
    // The bookkeeping: every call of the function is counted, iterations agree.
    EXPECT_EQ(info[5], iterations);
    EXPECT_EQ(info[7], data.line.calls);
    double start = 0.0;
    for (double v : data.y)
        start += v * v;
    EXPECT_DOUBLE_EQ(info[0], start); // ||y - f(0)||^2
}

// The line of LineData with parameters 1e8 apart in magnitude, as a fit's thickness beside its
// refractive decrement: y = 1e-4 q0 + 1e4 q1 t, so q0 = 1e4 a and q1 = 1e-4 b of the closed form,
// and cov(q) = S cov(a, b) S with S = diag(1e4, 1e-4). Each parameter has a box of its own size.
void ScaledLineModel(double* q, double* hx, int /*m*/, int n, void* adata)
{
    auto* line = static_cast<Line*>(adata);
    for (int i = 0; i < n; ++i)
        hx[i] = 1e-4 * q[0] + 1e4 * q[1] * line->t[i];
}

// On a linear problem the damped steps become Gauss-Newton steps, exact but for rounding, as soon
// as the damping falls below the curvature of every parameter; damping set by the largest
// diagonal element of J^T J in the user's units would hold q0 in place for dozens of iterations.
// Fifteen suffice from anywhere in the box.
TEST(LevenbergMarquardtSolver, ParametersOfVeryDifferentScaleGetTheExactEstimateAndCovariance)
{
    LineData data;
    const OrdinaryLeastSquares expected = SolveLine(data.line.t, data.y);
    const double scale[2] = {1e4, 1e-4};
    const double exact[2] = {scale[0] * expected.a, scale[1] * expected.b};
    const double lb[2] = {0.0, 0.0};
    const double ub[2] = {1e5, 1e-3};
    const double sigma2 = expected.ssr / (11 - 2);
    for (const std::array<double, 2> start :
         {std::array{1e3, 0.0}, std::array{4e4, 6e-4}, std::array{1e5, 2.4e-4}}) {
        double q[2] = {start[0], start[1]};
        double info[LM_INFO_SZ];
        double covar[4];
        dlevmar_bc_dif(ScaledLineModel, q, data.y.data(), 2, 11, lb, ub, 15, kOptions, info,
                       nullptr, covar, &data.line);
        SCOPED_TRACE(testing::Message() << "start " << start[0] << ", " << start[1]);
        EXPECT_NEAR(q[0], exact[0], 1e-8 * exact[0]);
        EXPECT_NEAR(q[1], exact[1], 1e-8 * exact[1]);
        EXPECT_NEAR(info[1], expected.ssr, 1e-12);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double c = sigma2 * expected.inverse[i][j] * scale[i] * scale[j];
                EXPECT_NEAR(covar[i * 2 + j], c, 1e-8 * std::abs(c)) << i << "," << j;
            }
    }
}

TEST(LevenbergMarquardtSolver, ExactLineIsRecovered)
{
    LineData data;
    for (size_t i = 0; i < data.y.size(); ++i)
        data.y[i] = -0.75 + 4.0 * data.line.t[i];
    double p[2] = {10.0, -3.0};
    double info[LM_INFO_SZ];
    dlevmar_bc_dif(LineModel, p, data.y.data(), 2, 11, nullptr, nullptr, 100, kOptions, info,
                   nullptr, nullptr, &data.line);
    EXPECT_NEAR(p[0], -0.75, 1e-9);
    EXPECT_NEAR(p[1], 4.0, 1e-9);
}

// Minimum outside the box: the estimate ends on the bound, the free parameter at the constrained
// optimum, a = mean(y - b t) for fixed b.
TEST(LevenbergMarquardtSolver, MinimumOutsideTheBoxEndsOnTheBound)
{
    struct Case {
        double lowerB, upperB, bound;
    };
    for (const Case c : {Case{-10.0, 1.0, 1.0}, Case{4.0, 10.0, 4.0}}) {
        LineData data; // unconstrained b is about 2.5
        const double lb[2] = {-100.0, c.lowerB};
        const double ub[2] = {100.0, c.upperB};
        double p[2] = {0.0, 0.5 * (c.lowerB + c.upperB)};
        double info[LM_INFO_SZ];
        dlevmar_bc_dif(LineModel, p, data.y.data(), 2, 11, lb, ub, 100, kOptions, info, nullptr,
                       nullptr, &data.line);
        double mean = 0.0;
        for (size_t i = 0; i < data.y.size(); ++i)
            mean += (data.y[i] - c.bound * data.line.t[i]) / data.y.size();
        EXPECT_EQ(p[1], c.bound);
        EXPECT_NEAR(p[0], mean, 1e-9);
    }
}

// Rosenbrock's function as two residuals: 10 (p1 - p0^2) and 1 - p0; minimum 0 at (1, 1).
void Rosenbrock(double* p, double* hx, int, int, void* calls)
{
    ++*static_cast<int*>(calls);
    hx[0] = 10.0 * (p[1] - p[0] * p[0]);
    hx[1] = 1.0 - p[0];
}

TEST(LevenbergMarquardtSolver, RosenbrockReachesItsMinimum)
{
    int calls = 0;
    double p[2] = {-1.2, 1.0};
    double info[LM_INFO_SZ];
    const int iterations = dlevmar_bc_dif(Rosenbrock, p, nullptr, 2, 2, nullptr, nullptr, 100,
                                          kOptions, info, nullptr, nullptr, &calls);
    EXPECT_LT(iterations, 100);
    EXPECT_NEAR(p[0], 1.0, 1e-8);
    EXPECT_NEAR(p[1], 1.0, 1e-8);
    EXPECT_EQ(info[6], LevmarSmallError);
    EXPECT_LE(info[1], 1e-20);
}

TEST(LevenbergMarquardtSolver, RosenbrockInABoxThatExcludesTheMinimum)
{
    // With p0 <= 0.5 the minimum lies on the bound, where p1 = p0^2 = 0.25 zeroes the first
    // residual: (0.5, 0.25). The start (2, -1) lies outside the box and is projected first.
    int calls = 0;
    const double lb[2] = {-2.0, -1.0};
    const double ub[2] = {0.5, 2.0};
    double p[2] = {2.0, -1.0};
    double info[LM_INFO_SZ];
    dlevmar_bc_dif(Rosenbrock, p, nullptr, 2, 2, lb, ub, 100, kOptions, info, nullptr, nullptr,
                   &calls);
    EXPECT_EQ(p[0], 0.5);
    EXPECT_NEAR(p[1], 0.25, 1e-9);
    EXPECT_NEAR(info[0], 12.5 * 12.5 + 0.25, 1e-9); // at the projected start (0.5, -1)
}

TEST(LevenbergMarquardtSolver, IterationLimitStopsTheRun)
{
    int calls = 0;
    double p[2] = {-1.2, 1.0};
    double info[LM_INFO_SZ];
    EXPECT_EQ(dlevmar_bc_dif(Rosenbrock, p, nullptr, 2, 2, nullptr, nullptr, 3, kOptions, info,
                             nullptr, nullptr, &calls),
              3);
    EXPECT_EQ(info[6], LevmarIterationLimit);
    EXPECT_EQ(info[8], 3); // one Jacobian per iteration
}

TEST(LevenbergMarquardtSolver, RunsAreDeterministic)
{
    std::array<double, LM_INFO_SZ> info1{}, info2{};
    double p1[2] = {-1.2, 1.0}, p2[2] = {-1.2, 1.0};
    int calls = 0;
    dlevmar_bc_dif(Rosenbrock, p1, nullptr, 2, 2, nullptr, nullptr, 100, kOptions, info1.data(),
                   nullptr, nullptr, &calls);
    dlevmar_bc_dif(Rosenbrock, p2, nullptr, 2, 2, nullptr, nullptr, 100, kOptions, info2.data(),
                   nullptr, nullptr, &calls);
    EXPECT_EQ(p1[0], p2[0]);
    EXPECT_EQ(p1[1], p2[1]);
    EXPECT_EQ(info1, info2);
}

// A model that clamps its parameter into [0, 1], as a fit clamps its variables: a probe beyond
// the upper bound would see no change. Started on the upper bound, the solver must still find
// the minimum at 0.3 inside.
void ClampedModel(double* p, double* hx, int, int n, void*)
{
    const double v = std::clamp(p[0], 0.0, 1.0);
    for (int i = 0; i < n; ++i)
        hx[i] = v * (i + 1);
}

TEST(LevenbergMarquardtSolver, DifferencesAtTheUpperBoundLookInsideTheBox)
{
    const double x[3] = {0.3, 0.6, 0.9};
    const double lb[1] = {0.0};
    const double ub[1] = {1.0};
    double p[1] = {1.0};
    double info[LM_INFO_SZ];
    dlevmar_bc_dif(ClampedModel, p, x, 1, 3, lb, ub, 100, kOptions, info, nullptr, nullptr,
                   nullptr);
    EXPECT_NEAR(p[0], 0.3, 1e-10);
}

// r(p) = p^2 - 2 with a model that fails (NaN) beyond p = 1.5. From p = 0.3 the Gauss-Newton step
// lands at 3.48: the solver must reject that point, not stop, and still reach sqrt(2).
struct Fragile {
    int nanCalls = 0;
};

void FragileModel(double* p, double* hx, int, int, void* adata)
{
    if (p[0] > 1.5) {
        ++static_cast<Fragile*>(adata)->nanCalls;
        hx[0] = kNotANumber;
        hx[1] = kInf;
        return;
    }
    hx[0] = p[0] * p[0] - 2.0;
    hx[1] = 0.0;
}

TEST(LevenbergMarquardtSolver, NonFiniteTrialPointIsRejectedLikeAWorseOne)
{
    Fragile fragile;
    double p[1] = {0.3};
    double info[LM_INFO_SZ];
    dlevmar_bc_dif(FragileModel, p, nullptr, 1, 2, nullptr, nullptr, 100, kOptions, info, nullptr,
                   nullptr, &fragile);
    EXPECT_GE(fragile.nanCalls, 1);
    EXPECT_NEAR(p[0], std::sqrt(2.0), 1e-9);
    EXPECT_NE(info[6], LevmarNonFinite);
}

TEST(LevenbergMarquardtSolver, NonFiniteJacobianStopsWithItsOwnReason)
{
    // Started at 1.5, the first difference probe already lies in the failing region.
    Fragile fragile;
    double p[1] = {1.5};
    double info[LM_INFO_SZ];
    double covar[1] = {-1.0};
    EXPECT_EQ(dlevmar_bc_dif(FragileModel, p, nullptr, 1, 2, nullptr, nullptr, 100, kOptions, info,
                             nullptr, covar, &fragile),
              0);
    EXPECT_EQ(info[6], LevmarNonFinite);
    EXPECT_EQ(p[0], 1.5);
    EXPECT_TRUE(std::isnan(covar[0]));
}

// f(p) = p0 at every point, p1 without influence: J = [1 0] in every row has rank 1, so the
// covariance is ||e||^2 / (n - 1) times pinv(J^T J) = diag(1 / n, 0).
void FirstParameterOnly(double* p, double* hx, int, int n, void*)
{
    for (int i = 0; i < n; ++i)
        hx[i] = p[0];
}

TEST(LevenbergMarquardtSolver, RankDeficientCovarianceUsesThePseudoInverse)
{
    const double x[4] = {1.0, 2.0, 4.0, 5.0}; // best p0 = 3, ||e||^2 = 4 + 1 + 1 + 4 = 10
    double p[2] = {0.5, 0.5};
    double covar[4];
    double info[LM_INFO_SZ];
    dlevmar_bc_dif(FirstParameterOnly, p, x, 2, 4, nullptr, nullptr, 100, kOptions, info, nullptr,
                   covar, nullptr);
    EXPECT_NEAR(p[0], 3.0, 1e-10);
    EXPECT_EQ(p[1], 0.5);
    EXPECT_NEAR(covar[0], 10.0 / 3.0 / 4.0, 1e-9);
    EXPECT_EQ(covar[1], 0.0);
    EXPECT_EQ(covar[2], 0.0);
    EXPECT_EQ(covar[3], 0.0);
}

TEST(LevenbergMarquardtSolver, AsManyResidualsAsTheRankGivesNaNDeviations)
{
    LineData data;
    double p[2] = {0.0, 0.0};
    double covar[4];
    dlevmar_bc_dif(LineModel, p, data.y.data(), 2, 2, nullptr, nullptr, 100, kOptions, nullptr,
                   nullptr, covar, &data.line);
    EXPECT_TRUE(std::isnan(dlevmar_stddev(covar, 2, 0)));
    EXPECT_TRUE(std::isnan(dlevmar_stddev(covar, 2, 1)));
}

// The line of LineData followed by `extra` entries that no measurement stands behind, held at 0
// as a fit holds the residuals of points it does not compare; `observations` is what the count
// function answers.
struct PaddedLine {
    Line line;
    int extra;
    int observations;
};

void PaddedLineModel(double* p, double* hx, int m, int n, void* adata)
{
    auto* padded = static_cast<PaddedLine*>(adata);
    LineModel(p, hx, m, n - padded->extra, &padded->line);
    std::fill(hx + n - padded->extra, hx + n, 0.0);
}

int PaddedLineObservations(void* adata)
{
    return static_cast<PaddedLine*>(adata)->observations;
}

// The noise variance of the covariance is ||e||^2 over the observations less the rank: entries
// that are no observations are no degrees of freedom, and with no more observations than the rank
// there is no estimate. A count outside [0, n] counts every entry.
TEST(LevenbergMarquardtSolver, EntriesThatAreNoObservationsAreNoDegreesOfFreedom)
{
    LineData data;
    const OrdinaryLeastSquares expected = SolveLine(data.line.t, data.y);
    const struct {
        int observations;
        double degrees; // NaN: no estimate
    } cases[] = {
        {11, 9.0}, {2, kNotANumber}, {1, kNotANumber}, {15, 13.0}, {-1, 13.0}, {16, 13.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.observations);
        PaddedLine padded{data.line, 4, c.observations};
        std::vector<double> x = data.y;
        x.resize(15, 0.0);
        double p[2] = {0.0, 0.0};
        double covar[4];
        dlevmar_bc_dif(PaddedLineModel, p, x.data(), 2, 15, nullptr, nullptr, 100, kOptions,
                       nullptr, nullptr, covar, &padded, PaddedLineObservations);
        EXPECT_NEAR(p[0], expected.a, 1e-10);
        EXPECT_NEAR(p[1], expected.b, 1e-10);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const double value = expected.ssr / c.degrees * expected.inverse[i][j];
                if (std::isnan(c.degrees))
                    EXPECT_TRUE(std::isnan(covar[i * 2 + j])) << i << "," << j;
                else
                    EXPECT_NEAR(covar[i * 2 + j], value, 1e-8 * std::abs(value)) << i << "," << j;
            }
        }
    }
}

TEST(LevenbergMarquardtSolver, BadInputIsRefusedAndChangesNothing)
{
    struct Case {
        const char* what;
        int m, n;
        double lb1, ub1;
        double delta;
    };
    const Case cases[] = {
        {"fewer residuals than parameters", 2, 1, -10.0, 10.0, 1e-6},
        {"lower bound above upper bound", 2, 11, 3.0, 2.0, 1e-6},
        {"bound not a number", 2, 11, kNotANumber, 2.0, 1e-6},
        {"difference step not positive", 2, 11, -10.0, 10.0, 0.0},
    };
    for (const Case& c : cases) {
        LineData data;
        const double lb[2] = {-10.0, c.lb1};
        const double ub[2] = {10.0, c.ub1};
        double opts[LM_OPTS_SZ] = {1e-3, 1e-15, 1e-15, 1e-20, c.delta};
        double p[2] = {7.0, -7.0};
        double info[LM_INFO_SZ];
        std::fill(std::begin(info), std::end(info), 42.0);
        double covar[4] = {5.0, 6.0, 7.0, 8.0};
        EXPECT_LT(dlevmar_bc_dif(LineModel, p, data.y.data(), c.m, c.n, lb, ub, 100, opts, info,
                                 nullptr, covar, &data.line),
                  0)
            << c.what;
        EXPECT_EQ(p[0], 7.0) << c.what;
        EXPECT_EQ(p[1], -7.0) << c.what;
        EXPECT_EQ(covar[0], 5.0) << c.what;
        EXPECT_EQ(covar[3], 8.0) << c.what;
        EXPECT_EQ(info[0], 42.0) << c.what;
        EXPECT_EQ(data.line.calls, 0) << c.what;
    }
}

TEST(LevenbergMarquardtSolver, NoParametersReturnsAtOnce)
{
    LineData data;
    double info[LM_INFO_SZ];
    EXPECT_EQ(dlevmar_bc_dif(LineModel, nullptr, data.y.data(), 0, 11, nullptr, nullptr, 100,
                             kOptions, info, nullptr, nullptr, &data.line),
              0);
    EXPECT_EQ(data.line.calls, 0);
}

TEST(LevenbergMarquardtSolver, StandardDeviationReadsTheDiagonal)
{
    const double covar[9] = {4.0, 1.0, 2.0, 1.0, 9.0, 3.0, 2.0, 3.0, 0.25};
    EXPECT_EQ(dlevmar_stddev(covar, 3, 0), 2.0);
    EXPECT_EQ(dlevmar_stddev(covar, 3, 1), 3.0);
    EXPECT_EQ(dlevmar_stddev(covar, 3, 2), 0.5);
    EXPECT_TRUE(std::isnan(dlevmar_stddev(covar, 3, 3)));
    EXPECT_TRUE(std::isnan(dlevmar_stddev(covar, 3, -1)));
}

} // namespace
