#pragma once

// Box-constrained Levenberg-Marquardt least squares with a forward-difference Jacobian, behind
// the calling convention of levmar's double-precision driver `dlevmar_bc_dif` (the form without
// a scaling argument) and its `dlevmar_stddev`, so the fit code keeps that well-known interface.
//
// Problem: minimise ||e||^2 with e = x - f(p) over lb <= p <= ub, where f maps m parameters to
// n model values. The method is the projected Levenberg-Marquardt method of C. Kanzow,
// N. Yamashita and M. Fukushima, J. Comput. Appl. Math. 172 (2004) 375-397: every iteration
// solves the damped normal equations (J^T J + mu I) dp = J^T e, projects p + dp onto the box and
// accepts the projected point when it lowers ||e||^2 as the linear model predicts (gain ratio
// above 0). Otherwise it falls back on an Armijo line search along the projected gradient
// P(p + t J^T e) - p, which always makes progress away from a stationary point. The damping
// follows H. B. Nielsen's rule (IMM-REP-1999-05): mu starts at opts[0] times the largest diagonal
// element of J^T J, shrinks by max(1/3, 1 - (2 rho - 1)^3) after an accepted step of gain ratio
// rho and grows by a doubling factor after a rejected one.
//
// All of this runs on the parameters scaled to their box, u_j = (p_j - lb_j) / (ub_j - lb_j);
// where a bound is infinite, u_j = (p_j - b_j) / max(|p_j at the start|, 1), b_j the finite bound
// or 0. J is df/du, and the difference steps, the damping, the stopping tests and the covariance
// are those of u, so that parameters of very different magnitude (a thickness of 100 beside a
// refractive decrement of 1e-5) move alike. The covariance is returned in the units of p.
//
// The solver keeps no state between calls and uses no global state; a run depends only on its
// arguments and on what `func` returns, so it is deterministic.

// Residual function: writes the n model values f(p) into hx. p is a scratch copy of the point,
// so the function may change it without effect on the solver.
using LevmarFunction = void (*)(double* p, double* hx, int m, int n, void* adata);

// How many of the n residuals that func wrote at the point of its last call are observations.
// A residual vector may also hold entries that no measurement stands behind (a point the model
// does not compare, held constant by func): they carry nothing about the noise and are no degrees
// of freedom of its estimate. A value outside [0, n] counts all n.
using LevmarObservationCount = int (*)(void* adata);

inline constexpr int LM_OPTS_SZ = 5;
inline constexpr int LM_INFO_SZ = 10;
inline constexpr int LM_ERROR = -1;
// Defaults used when opts is null: initial damping scale, the three stopping thresholds and the
// difference step.
inline constexpr double LM_INIT_MU = 1e-3;
inline constexpr double LM_STOP_THRESH = 1e-17;
inline constexpr double LM_DIFF_DELTA = 1e-6;

// Why a run stopped (info[6]).
enum LevmarStopReason {
    LevmarSmallGradient = 1,  // largest component of the projected J^T e below opts[1]
    LevmarSmallStep = 2,      // ||du|| below opts[2] (||u|| + opts[2])
    LevmarIterationLimit = 3, // itmax iterations done
    LevmarSingularSystem = 4, // the damped normal equations could not be solved at any damping
    LevmarNoReduction = 5,    // neither the step nor the projected-gradient search lowers ||e||^2
    LevmarSmallError = 6,     // ||e||^2 below opts[3]
    LevmarNonFinite = 7,      // ||e||^2 at the start point or a Jacobian entry is not finite
};

// Refines p (m values) in place within [lb, ub]; the start point is first projected into the box.
//
// x: the n measured values, or null for zeros. lb, ub: m bounds each, or null for none on that
// side. itmax: the iteration limit (one iteration is one Jacobian). opts: {mu scale, gradient
// threshold, relative step threshold, ||e||^2 threshold, difference step delta}, or null for the
// defaults above; column j of the Jacobian is formed with the step h_j = max(|1e-4 u_j|, delta) in
// the scaled variable, taken backwards when the forward point would leave the box. info: null or
// LM_INFO_SZ values, filled with ||e||^2 at the (projected) start point, ||e||^2 at the result,
// the largest component of the projected J^T e, ||du|| of the last accepted step, mu over the
// largest diagonal element of J^T J (these three in the scaled variables), the iterations, the
// LevmarStopReason, the evaluations of func, the Jacobians and the linear systems solved. work:
// accepted for the interface and not used. covar: null or m x m values (row-major), filled with
// ||e||^2 / (k - r) times the pseudo-inverse of J^T J at the result in the scaled variables,
// r the numerical rank of J, carried over into the units of p (S C S with S the diagonal of the
// scales); NaN when k <= r or when that Jacobian is not finite. k is the count `observations`
// gives right after func computed the result, or n when `observations` is null.
//
// Returns the number of iterations. On bad input it writes a line to standard error, returns
// LM_ERROR and leaves p, info and covar untouched: p or func null, m or n negative, n < m, a
// bound that is not a number or a lower bound above its upper bound, opts[4] not positive.
// m == 0 returns 0 at once. An exception thrown by func passes through; p is then unchanged.
int dlevmar_bc_dif(LevmarFunction func, double* p, const double* x, int m, int n, const double* lb,
                   const double* ub, int itmax, const double* opts, double* info, double* work,
                   double* covar, void* adata, LevmarObservationCount observations = nullptr);

// Standard deviation of parameter i from an m x m covariance: sqrt(covar[i * m + i]); NaN for a
// null covar or an index outside [0, m).
double dlevmar_stddev(const double* covar, int m, int i);
