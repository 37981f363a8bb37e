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

// One run of the solver on a validated problem. The iteration works on the parameters scaled to
// their box, u_j = (p_j - lb_j) / (ub_j - lb_j), so that every u_j moves across [0, 1] and the
// Jacobian's column j is the change of f over the whole box of p_j. In the user's units a fit's
// thicknesses (about 100), roughnesses (about 3) and refractive decrements (about 1e-5) differ by
// seven orders of magnitude: the damping mu I, taken from the largest diagonal element of J^T J,
// and the relative step test against ||p|| would then be set by the largest numbers alone and hold
// the others still. Where a bound is infinite, p_j is scaled by the magnitude of its start value,
// at least 1 (measured from the finite bound when there is one).
class ProjectedLevenbergMarquardt
{
public:
    ProjectedLevenbergMarquardt(LevmarFunction func, const double* x, int m, int n,
                                const double* lb, const double* ub, const double* start,
                                const Options& options, void* adata,
                                LevmarObservationCount observations)
        : func_(func), adata_(adata), observations_(observations), m_(m), n_(n), options_(options),
          userLower_(m), userUpper_(m), origin_(m), scale_(m), lower_(m), upper_(m),
          target_(VectorXd::Zero(n)), scratch_(m), model_(n), trialModel_(n), jacobian_(n, m)
    {
        for (int j = 0; j < m; ++j) {
            const double low = lb ? lb[j] : -kInf;
            const double high = ub ? ub[j] : kInf;
            userLower_[j] = low;
            userUpper_[j] = high;
            const double p0 = std::clamp(start[j], low, high);
            if (std::isfinite(low) && std::isfinite(high) && high - low > 0.0 &&
                std::isfinite(high - low)) {
                origin_[j] = low;
                scale_[j] = high - low;
            } else {
                origin_[j] = std::isfinite(low) ? low : (std::isfinite(high) ? high : 0.0);
                scale_[j] = std::max(std::abs(p0), 1.0);
            }
            lower_[j] = std::isfinite(low) ? (low - origin_[j]) / scale_[j] : -kInf;
            upper_[j] = std::isfinite(high) ? (high - origin_[j]) / scale_[j] : kInf;
        }
        if (x)
            target_ = Eigen::Map<const VectorXd>(x, n);
    }

    // Refines p (the user's units) in place.
    int Run(VectorXd& p, int itmax);
    // The covariance of p in the user's units, at the point Run left.
    void Covariance(double* covar);
    void FillInfo(double* info) const;

private:
    VectorXd Project(const VectorXd& u) const { return u.cwiseMax(lower_).cwiseMin(upper_); }
    // Component j of the user's point at the scaled value u; the box's ends map onto the bounds
    // exactly, and rounding never carries a point out of the box.
    double UserValue(int j, double u) const
    {
        if (u <= lower_[j])
            return userLower_[j];
        if (u >= upper_[j])
            return userUpper_[j];
        return std::clamp(origin_[j] + scale_[j] * u, userLower_[j], userUpper_[j]);
    }
    // The user's point at u, which differs from point_ (at u_) only where u differs from u_: a
    // parameter the step leaves alone keeps its value bit for bit.
    VectorXd UserPoint(const VectorXd& u) const
    {
        VectorXd p = point_;
        for (int j = 0; j < m_; ++j)
            if (u[j] != u_[j])
                p[j] = UserValue(j, u[j]);
        return p;
    }
    // ||x - f(p)||^2 at the user's point p, with f(p) left in `out` and the count of its entries
    // that are observations in `observed`.
    double Evaluate(const VectorXd& p, VectorXd& out, int& observed);
    // Forward differences in the scaled variables at u_, where model_ holds f(point_); false when
    // an entry is not finite.
    bool ComputeJacobian();
    // J^T e with the components zeroed that point out of the box at an active bound.
    VectorXd ProjectedGradient(const VectorXd& u, const VectorXd& gradient) const;
    bool SmallStep(double stepNorm, const VectorXd& u) const
    {
        return stepNorm <= options_.stepThreshold * (u.norm() + options_.stepThreshold);
    }
    // Makes the scaled point u (at the user's point p, with f there in trialModel_) current.
    void Accept(const VectorXd& u, const VectorXd& p, double error);
    enum class Search { Accepted, SmallStep, NoReduction };
    Search ProjectedGradientSearch(const VectorXd& gradient, VectorXd& next, VectorXd& nextPoint,
                                   double& nextError);

    LevmarFunction func_;
    void* adata_;
    LevmarObservationCount observations_;
    int m_;
    int n_;
    Options options_;
    VectorXd userLower_, userUpper_; // the bounds in the user's units
    VectorXd origin_, scale_;        // p = origin + scale u
    VectorXd lower_, upper_;         // the bounds in the scaled variables
    VectorXd target_;
    VectorXd scratch_;          // the copy of a point handed to func
    VectorXd u_;                // the current point, scaled
    VectorXd point_;            // the current point in the user's units
    VectorXd model_;            // f at the current point
    VectorXd trialModel_;       // f at a trial point
    int modelObservations_ = 0; // the entries of model_ that are observations
    int trialObservations_ = 0; // those of trialModel_ at the last trial point
    MatrixXd jacobian_;         // df/du, n x m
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

double ProjectedLevenbergMarquardt::Evaluate(const VectorXd& p, VectorXd& out, int& observed)
{
    scratch_ = p;
    func_(scratch_.data(), out.data(), m_, n_, adata_);
    ++evaluations_;
    observed = observations_ ? observations_(adata_) : n_;
    if (observed < 0 || observed > n_)
        observed = n_;
    return (target_ - out).squaredNorm();
}

bool ProjectedLevenbergMarquardt::ComputeJacobian()
{
    ++jacobians_;
    jacobianPoint_ = u_;
    VectorXd probe = point_;
    for (int j = 0; j < m_; ++j) {
        const double u = u_[j];
        double h = std::max(std::abs(1e-4 * u), options_.delta);
        // A probe outside the box would see the model of the clamped point (a fit clamps its
        // variables), so at an upper bound the difference is taken backwards, and in a box
        // narrower than h across the wider side.
        if (u + h > upper_[j]) {
            if (u - h >= lower_[j])
                h = -h;
            else
                h = (upper_[j] - u >= u - lower_[j]) ? upper_[j] - u : lower_[j] - u;
        }
        if (h == 0.0) { // a fixed parameter (lb == ub) has no influence inside the box
            jacobian_.col(j).setZero();
            continue;
        }
        probe[j] = UserValue(j, u + h);
        int observed = 0; // the count that matters is the one at the current point
        Evaluate(probe, trialModel_, observed);
        probe[j] = point_[j];
        jacobian_.col(j) = (trialModel_ - model_) / h;
    }
    jacobianFinite_ = jacobian_.allFinite();
    return jacobianFinite_;
}

VectorXd ProjectedLevenbergMarquardt::ProjectedGradient(const VectorXd& u,
                                                        const VectorXd& gradient) const
{
    VectorXd projected = gradient;
    for (int j = 0; j < m_; ++j) {
        // gradient is the descent direction of ||e||^2: a negative component at the lower bound
        // and a positive one at the upper bound point out of the box.
        if ((u[j] <= lower_[j] && gradient[j] < 0.0) || (u[j] >= upper_[j] && gradient[j] > 0.0))
            projected[j] = 0.0;
    }
    return projected;
}

void ProjectedLevenbergMarquardt::Accept(const VectorXd& u, const VectorXd& p, double error)
{
    lastStepNorm_ = (u - u_).norm();
    u_ = u;
    point_ = p;
    error_ = error;
    model_.swap(trialModel_);
    modelObservations_ = trialObservations_;
}

ProjectedLevenbergMarquardt::Search
ProjectedLevenbergMarquardt::ProjectedGradientSearch(const VectorXd& gradient, VectorXd& next,
                                                     VectorXd& nextPoint, double& nextError)
{
    const VectorXd direction = ProjectedGradient(u_, gradient);
    // Cauchy step of the linear model along the direction: t = |g|^2 / |J g|^2.
    const double curvature = (jacobian_ * direction).squaredNorm();
    double t = 1.0;
    if (curvature > 0.0 && std::isfinite(curvature))
        t = direction.squaredNorm() / curvature;
    for (int trial = 0; trial <= kMaxBacktracks; ++trial, t *= kBacktrack) {
        next = Project(u_ + t * direction);
        const VectorXd step = next - u_;
        if (SmallStep(step.norm(), u_))
            return Search::SmallStep;
        nextPoint = UserPoint(next);
        nextError = Evaluate(nextPoint, trialModel_, trialObservations_);
        // Armijo on ||e||^2, whose gradient is -2 J^T e.
        if (std::isfinite(nextError) && nextError <= error_ - 2.0 * kArmijo * gradient.dot(step))
            return Search::Accepted;
    }
    return Search::NoReduction;
}

int ProjectedLevenbergMarquardt::Run(VectorXd& p, int itmax)
{
    point_ = p.cwiseMax(userLower_).cwiseMin(userUpper_);
    u_ = Project(((point_ - origin_).array() / scale_.array()).matrix());
    p = point_;
    error_ = initialError_ = Evaluate(point_, model_, modelObservations_);
    if (!std::isfinite(error_)) {
        reason_ = LevmarNonFinite;
        return iterations_;
    }
    double nu = 2.0;
    bool firstJacobian = true;
    VectorXd trial(m_);
    VectorXd trialPoint(m_);
    while (true) {
        p = point_;
        if (error_ <= options_.errorThreshold) {
            reason_ = LevmarSmallError;
            break;
        }
        if (iterations_ >= itmax) {
            reason_ = LevmarIterationLimit;
            break;
        }
        if (!ComputeJacobian()) {
            reason_ = LevmarNonFinite;
            break;
        }
        const MatrixXd normal = jacobian_.transpose() * jacobian_;
        const VectorXd gradient = jacobian_.transpose() * (target_ - model_);
        largestDiagonal_ = normal.diagonal().maxCoeff();
        gradientNorm_ = ProjectedGradient(u_, gradient).lpNorm<Eigen::Infinity>();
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
        VectorXd du;
        while (true) {
            ++systems_;
            MatrixXd damped = normal;
            damped.diagonal().array() += mu_;
            Eigen::LLT<MatrixXd> cholesky(damped);
            if (cholesky.info() == Eigen::Success) {
                du = cholesky.solve(gradient);
                if (du.allFinite())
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
        if (SmallStep(du.norm(), u_)) {
            reason_ = LevmarSmallStep;
            break;
        }

        // The projected step, accepted when ||e||^2 falls and the model predicted a fall.
        trial = Project(u_ + du);
        const VectorXd step = trial - u_;
        bool accepted = false;
        double trialError = kNaN;
        if (!SmallStep(step.norm(), u_)) {
            trialPoint = UserPoint(trial);
            trialError = Evaluate(trialPoint, trialModel_, trialObservations_);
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
            switch (ProjectedGradientSearch(gradient, trial, trialPoint, trialError)) {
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
        Accept(trial, trialPoint, trialError);
    }
    return iterations_;
}

void ProjectedLevenbergMarquardt::Covariance(double* covar)
{
    Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> out(covar,
                                                                                           m_, m_);
    if (!std::isfinite(error_)) {
        out.setConstant(kNaN);
        return;
    }
    if (jacobians_ == 0 || jacobianPoint_ != u_) {
        ComputeJacobian();
        gradientNorm_ = ProjectedGradient(u_, jacobian_.transpose() * (target_ - model_))
                            .lpNorm<Eigen::Infinity>();
    }
    if (!jacobianFinite_) {
        out.setConstant(kNaN);
        return;
    }
    // pinv(J^T J) = V diag(1 / s^2) V^T over the singular values s of J above the rank
    // tolerance; working on J instead of J^T J keeps the condition number from being squared,
    // and the scaled variables keep columns of very different size from hiding one another.
    Eigen::JacobiSVD<MatrixXd> svd(jacobian_, Eigen::ComputeThinV);
    const VectorXd& s = svd.singularValues();
    const double tolerance =
        std::max(m_, n_) * std::numeric_limits<double>::epsilon() * (s.size() > 0 ? s[0] : 0.0);
    int rank = 0;
    while (rank < s.size() && s[rank] > tolerance)
        ++rank;
    const MatrixXd v = svd.matrixV().leftCols(rank);
    const VectorXd inverseSquares = s.head(rank).array().square().inverse();
    // The noise is estimated from the observations only: entries that no measurement stands
    // behind would shrink every deviation by sqrt((k - r) / (n - r)). With k <= r the residuals
    // carry no estimate of the noise.
    const int k = modelObservations_;
    const double variance = k > rank ? error_ / (k - rank) : kNaN;
    // Back to the user's units: p = origin + scale u, so cov(p) = S cov(u) S with S = diag(scale).
    const MatrixXd scaled = variance * (v * inverseSquares.asDiagonal() * v.transpose());
    out = scale_.asDiagonal() * scaled * scale_.asDiagonal();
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
                   double* covar, void* adata, LevmarObservationCount observations)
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
        ProjectedLevenbergMarquardt solver(func, x, m, n, lb, ub, p, options, adata, observations);
        VectorXd estimate = Eigen::Map<const VectorXd>(p, m);
        const int iterations = solver.Run(estimate, itmax);
        if (covar)
            solver.Covariance(covar);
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
