#include "engine/fit/LevenbergMarquardtSolver.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace
{

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Armijo constant and backtracking factor of the projected-gradient search (Kanzow et al. take
// both from (0, 1); 1e-4 is the customary sufficient-decrease constant). The search starts at
// the Cauchy step of the linear model along the projected gradient, which is invariant to the
// scale of the residuals, so it rarely needs more than a few reductions; the cap bounds the
// evaluations spent at a point where rounding hides every decrease (t then shrinks by 1e-20).
constexpr double kArmijo = 1e-4;
constexpr double kBacktrack = 0.2;
constexpr int kMaxBacktracks = 29;

struct Options {
    double tau = LM_INIT_MU;
    double gradientThreshold = LM_STOP_THRESH;
    double stepThreshold = LM_STOP_THRESH;
    double errorThreshold = LM_STOP_THRESH;
    double delta = LM_DIFF_DELTA;
};

// One run of the solver on a validated problem.
class ProjectedLevenbergMarquardt
{
public:
    ProjectedLevenbergMarquardt(LevmarFunction func, const double* x, int m, int n,
                                const double* lb, const double* ub, const Options& options,
                                void* adata)
        : func_(func), adata_(adata), m_(m), n_(n), options_(options), lower_(m), upper_(m),
          target_(VectorXd::Zero(n)), scratch_(m), model_(n), trialModel_(n), jacobian_(n, m)
    {
        for (int j = 0; j < m; ++j) {
            lower_[j] = lb ? lb[j] : -kInf;
            upper_[j] = ub ? ub[j] : kInf;
        }
        if (x)
            target_ = Eigen::Map<const VectorXd>(x, n);
    }

    int Run(VectorXd& p, int itmax);
    void Covariance(const VectorXd& p, double* covar);
    void FillInfo(double* info) const;

private:
    VectorXd Project(const VectorXd& p) const { return p.cwiseMax(lower_).cwiseMin(upper_); }
    // ||x - f(p)||^2, with f(p) left in `out`.
    double Evaluate(const VectorXd& p, VectorXd& out);
    // Forward differences at p, where model_ holds f(p); false when an entry is not finite.
    bool ComputeJacobian(const VectorXd& p);
    // J^T e with the components zeroed that point out of the box at an active bound.
    VectorXd ProjectedGradient(const VectorXd& p, const VectorXd& gradient) const;
    bool SmallStep(double stepNorm, const VectorXd& p) const
    {
        return stepNorm <= options_.stepThreshold * (p.norm() + options_.stepThreshold);
    }
    enum class Search { Accepted, SmallStep, NoReduction };
    Search ProjectedGradientSearch(const VectorXd& p, const VectorXd& gradient, VectorXd& next,
                                   double& nextError);

    LevmarFunction func_;
    void* adata_;
    int m_;
    int n_;
    Options options_;
    VectorXd lower_, upper_, target_;
    VectorXd scratch_;    // the copy of a point handed to func
    VectorXd model_;      // f at the current point
    VectorXd trialModel_; // f at a trial point
    MatrixXd jacobian_;   // df/dp, n x m
    VectorXd jacobianPoint_;
    bool jacobianFinite_ = false;

    double initialError_ = kNaN;
    double error_ = kNaN;
    double gradientNorm_ = kNaN;
    double lastStepNorm_ = 0.0;
    double mu_ = 0.0;
    double largestDiagonal_ = 0.0;
    int iterations_ = 0;
    int reason_ = 0;
    int evaluations_ = 0;
    int jacobians_ = 0;
    int systems_ = 0;
};

double ProjectedLevenbergMarquardt::Evaluate(const VectorXd& p, VectorXd& out)
{
    scratch_ = p;
    func_(scratch_.data(), out.data(), m_, n_, adata_);
    ++evaluations_;
    return (target_ - out).squaredNorm();
}

bool ProjectedLevenbergMarquardt::ComputeJacobian(const VectorXd& p)
{
    ++jacobians_;
    jacobianPoint_ = p;
    VectorXd probe = p;
    for (int j = 0; j < m_; ++j) {
        double h = std::max(std::abs(1e-4 * p[j]), options_.delta);
        // A probe outside the box would see the model of the clamped point (a fit clamps its
        // variables), so at an upper bound the difference is taken backwards, and in a box
        // narrower than h across the wider side.
        if (p[j] + h > upper_[j]) {
            if (p[j] - h >= lower_[j])
                h = -h;
            else
                h = (upper_[j] - p[j] >= p[j] - lower_[j]) ? upper_[j] - p[j] : lower_[j] - p[j];
        }
        if (h == 0.0) { // a fixed parameter (lb == ub) has no influence inside the box
            jacobian_.col(j).setZero();
            continue;
        }
        probe[j] = p[j] + h;
        Evaluate(probe, trialModel_);
        probe[j] = p[j];
        jacobian_.col(j) = (trialModel_ - model_) / h;
    }
    jacobianFinite_ = jacobian_.allFinite();
    return jacobianFinite_;
}

VectorXd ProjectedLevenbergMarquardt::ProjectedGradient(const VectorXd& p,
                                                        const VectorXd& gradient) const
{
    VectorXd projected = gradient;
    for (int j = 0; j < m_; ++j) {
        // gradient is the descent direction of ||e||^2: a negative component at the lower bound
        // and a positive one at the upper bound point out of the box.
        if ((p[j] <= lower_[j] && gradient[j] < 0.0) || (p[j] >= upper_[j] && gradient[j] > 0.0))
            projected[j] = 0.0;
    }
    return projected;
}

ProjectedLevenbergMarquardt::Search
ProjectedLevenbergMarquardt::ProjectedGradientSearch(const VectorXd& p, const VectorXd& gradient,
                                                     VectorXd& next, double& nextError)
{
    const VectorXd direction = ProjectedGradient(p, gradient);
    // Cauchy step of the linear model along the direction: t = |g|^2 / |J g|^2.
    const double curvature = (jacobian_ * direction).squaredNorm();
    double t = 1.0;
    if (curvature > 0.0 && std::isfinite(curvature))
        t = direction.squaredNorm() / curvature;
    for (int trial = 0; trial <= kMaxBacktracks; ++trial, t *= kBacktrack) {
        next = Project(p + t * direction);
        const VectorXd step = next - p;
        if (SmallStep(step.norm(), p))
            return Search::SmallStep;
        nextError = Evaluate(next, trialModel_);
        // Armijo on ||e||^2, whose gradient is -2 J^T e.
        if (std::isfinite(nextError) && nextError <= error_ - 2.0 * kArmijo * gradient.dot(step))
            return Search::Accepted;
    }
    return Search::NoReduction;
}

int ProjectedLevenbergMarquardt::Run(VectorXd& p, int itmax)
{
    p = Project(p);
    error_ = initialError_ = Evaluate(p, model_);
    if (!std::isfinite(error_)) {
        reason_ = LevmarNonFinite;
        return iterations_;
    }
    double nu = 2.0;
    bool firstJacobian = true;
    VectorXd trial(m_);
    while (true) {
        if (error_ <= options_.errorThreshold) {
            reason_ = LevmarSmallError;
            break;
        }
        if (iterations_ >= itmax) {
            reason_ = LevmarIterationLimit;
            break;
        }
        if (!ComputeJacobian(p)) {
            reason_ = LevmarNonFinite;
            break;
        }
        const MatrixXd normal = jacobian_.transpose() * jacobian_;
        const VectorXd gradient = jacobian_.transpose() * (target_ - model_);
        largestDiagonal_ = normal.diagonal().maxCoeff();
        gradientNorm_ = ProjectedGradient(p, gradient).lpNorm<Eigen::Infinity>();
        if (gradientNorm_ <= options_.gradientThreshold) {
            reason_ = LevmarSmallGradient;
            break;
        }
        if (firstJacobian) {
            mu_ = options_.tau * largestDiagonal_;
            firstJacobian = false;
        }
        ++iterations_;

        // The damped normal equations; an unsolvable system is retried with more damping.
        VectorXd dp;
        while (true) {
            ++systems_;
            MatrixXd damped = normal;
            damped.diagonal().array() += mu_;
            Eigen::LLT<MatrixXd> cholesky(damped);
            if (cholesky.info() == Eigen::Success) {
                dp = cholesky.solve(gradient);
                if (dp.allFinite())
                    break;
            }
            // The floor lifts a zero damping (opts[0] == 0); largestDiagonal_ > 0 here, as the
            // gradient is not zero.
            mu_ = std::max(mu_ * nu, std::numeric_limits<double>::epsilon() * largestDiagonal_);
            nu *= 2.0;
            if (!std::isfinite(mu_) || !std::isfinite(nu)) {
                reason_ = LevmarSingularSystem;
                return iterations_;
            }
        }
        if (SmallStep(dp.norm(), p)) {
            reason_ = LevmarSmallStep;
            break;
        }

        // The projected step, accepted when ||e||^2 falls and the model predicted a fall.
        trial = Project(p + dp);
        const VectorXd step = trial - p;
        bool accepted = false;
        double trialError = kNaN;
        if (!SmallStep(step.norm(), p)) {
            trialError = Evaluate(trial, trialModel_);
            const double predicted = 2.0 * step.dot(gradient) - step.dot(normal * step);
            // A non-finite ||e||^2 fails the comparison and counts as a worse point.
            if (trialError < error_ && predicted > 0.0) {
                const double rho = (error_ - trialError) / predicted;
                mu_ *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3));
                nu = 2.0;
                accepted = true;
            }
        }
        if (!accepted) {
            mu_ *= nu;
            nu *= 2.0;
            switch (ProjectedGradientSearch(p, gradient, trial, trialError)) {
            case Search::Accepted:
                break;
            case Search::SmallStep:
                reason_ = LevmarSmallStep;
                return iterations_;
            case Search::NoReduction:
                reason_ = LevmarNoReduction;
                return iterations_;
            }
        }
        lastStepNorm_ = (trial - p).norm();
        p = trial;
        error_ = trialError;
        model_.swap(trialModel_);
    }
    return iterations_;
}

void ProjectedLevenbergMarquardt::Covariance(const VectorXd& p, double* covar)
{
    Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> out(covar,
                                                                                           m_, m_);
    if (!std::isfinite(error_)) {
        out.setConstant(kNaN);
        return;
    }
    if (jacobians_ == 0 || jacobianPoint_ != p) {
        ComputeJacobian(p);
        gradientNorm_ = ProjectedGradient(p, jacobian_.transpose() * (target_ - model_))
                            .lpNorm<Eigen::Infinity>();
    }
    if (!jacobianFinite_) {
        out.setConstant(kNaN);
        return;
    }
    // pinv(J^T J) = V diag(1 / s^2) V^T over the singular values s of J above the rank
    // tolerance; working on J instead of J^T J keeps the condition number from being squared.
    Eigen::JacobiSVD<MatrixXd> svd(jacobian_, Eigen::ComputeThinV);
    const VectorXd& s = svd.singularValues();
    const double tolerance =
        std::max(m_, n_) * std::numeric_limits<double>::epsilon() * (s.size() > 0 ? s[0] : 0.0);
    int rank = 0;
    while (rank < s.size() && s[rank] > tolerance)
        ++rank;
    const MatrixXd v = svd.matrixV().leftCols(rank);
    const VectorXd inverseSquares = s.head(rank).array().square().inverse();
    // With n == r the residuals carry no estimate of the noise.
    const double variance = n_ > rank ? error_ / (n_ - rank) : kNaN;
    out = variance * (v * inverseSquares.asDiagonal() * v.transpose());
}

void ProjectedLevenbergMarquardt::FillInfo(double* info) const
{
    info[0] = initialError_;
    info[1] = error_;
    info[2] = gradientNorm_;
    info[3] = lastStepNorm_;
    info[4] = largestDiagonal_ > 0.0 ? mu_ / largestDiagonal_ : 0.0;
    info[5] = iterations_;
    info[6] = reason_;
    info[7] = evaluations_;
    info[8] = jacobians_;
    info[9] = systems_;
}

bool ValidateProblem(LevmarFunction func, const double* p, int m, int n, const double* lb,
                     const double* ub, const Options& options)
{
    if (!func || (!p && m > 0) || m < 0 || n < 0) {
        std::fprintf(stderr,
                     "Levenberg-Marquardt: no residual function, no parameter vector or "
                     "a negative size (m %d, n %d)\n",
                     m, n);
        return false;
    }
    if (n < m) {
        std::fprintf(stderr,
                     "Levenberg-Marquardt: %d residuals cannot determine %d parameters; "
                     "at least as many residuals as parameters are needed\n",
                     n, m);
        return false;
    }
    for (int j = 0; j < m; ++j) {
        const double lower = lb ? lb[j] : -kInf;
        const double upper = ub ? ub[j] : kInf;
        if (std::isnan(lower) || std::isnan(upper) || lower > upper) {
            std::fprintf(stderr,
                         "Levenberg-Marquardt: the bounds of parameter %d are not an interval "
                         "(lower %g, upper %g)\n",
                         j, lower, upper);
            return false;
        }
    }
    if (!(options.delta > 0.0)) {
        std::fprintf(stderr,
                     "Levenberg-Marquardt: the difference step must be positive (it is %g)\n",
                     options.delta);
        return false;
    }
    return true;
}

} // namespace

int dlevmar_bc_dif(LevmarFunction func, double* p, const double* x, int m, int n, const double* lb,
                   const double* ub, int itmax, const double* opts, double* info, double* /*work*/,
                   double* covar, void* adata)
{
    Options options;
    if (opts) {
        options.tau = opts[0];
        options.gradientThreshold = opts[1];
        options.stepThreshold = opts[2];
        options.errorThreshold = opts[3];
        options.delta = opts[4];
    }
    if (!ValidateProblem(func, p, m, n, lb, ub, options))
        return LM_ERROR;
    if (m == 0) {
        if (info)
            std::fill(info, info + LM_INFO_SZ, 0.0);
        return 0;
    }
    try {
        ProjectedLevenbergMarquardt solver(func, x, m, n, lb, ub, options, adata);
        VectorXd estimate = Eigen::Map<const VectorXd>(p, m);
        const int iterations = solver.Run(estimate, itmax);
        if (covar)
            solver.Covariance(estimate, covar);
        if (info)
            solver.FillInfo(info);
        Eigen::Map<VectorXd>(p, m) = estimate;
        return iterations;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr,
                     "Levenberg-Marquardt: not enough memory for %d parameters and %d "
                     "residuals\n",
                     m, n);
        return LM_ERROR;
    }
}

double dlevmar_stddev(const double* covar, int m, int i)
{
    if (!covar || i < 0 || i >= m)
        return kNaN;
    return std::sqrt(covar[static_cast<std::size_t>(i) * m + i]);
}
