#pragma once

// The residual function of the Levenberg-Marquardt step
// (CChiSquareFit::LevenbergMarquardtIteration) in the solver's calling convention: writes p into
// the `parameters` of the fit whose step is running, evaluates them (clamped into the variables'
// bounds) and copies the fit's `residuals` into hx. The fit is found through one library-wide slot
// that the step sets, so one step runs at a time per library; adata is ignored.
void LevenbergMarquardtResiduals(double* p, double* hx, int m, int n, void* adata);
