#pragma once

// The exported face of the engine library. Every entry point takes the caller's data set and
// state by address; the caller owns both before, during and after the call. No exception leaves
// an entry point: a null address or an exception inside the calculation gives result 5
// (CalcException).
//
// The data set: every curve (R0, Rp, Rm, A, eng) is empty or holds exactly as many points as qz,
// except the curves an entry point writes and sizes itself, which may hold any count (R0 and Rp
// for CalcReflectivityDLL; R0, Rp, Rm and A for CalcAsymmetryDLL and CalcDicEScanDLL; R0 for
// CalcEScanDLL). The energy scans need eng, the parallel scan R0 and eng, for every qz point.
// A data set that breaks this, or settings that cannot give a curve (CalculationSettingsProblem:
// non-finite lambda, resolution or layer values, an unknown algorithm, fewer than two layers), is
// refused with 5 before the script runs or anything of the caller's data set or state changes.
#define OMBRIX_API extern "C" __attribute__((visibility("default")))

// Installed on its own (include/ombrix/OmbrixApi.h): the types are only declared here, a caller
// that builds a data set or a state includes their own headers.
struct CDataSet;
struct CStateHandler;
class CMultiFit;
class CEvolution;

// CalcResult of ReflectivityDriver: R0 at the qz points of `data`.
OMBRIX_API int CalcReflectivityDLL(CDataSet* data, CStateHandler* state);
// CalcResult of AsymmetryDriver: Rp and Rm for the state's two beams and their asymmetry A.
OMBRIX_API int CalcAsymmetryDLL(CDataSet* data, CStateHandler* state);
// CalcResult of EScanDriver: R0 at the (qz, eng) pairs of `data`.
OMBRIX_API int CalcEScanDLL(CDataSet* data, CStateHandler* state);
// CalcResult of DicEScanDriver: Rp and Rm at the (qz, eng) pairs of `data`.
OMBRIX_API int CalcDicEScanDLL(CDataSet* data, CStateHandler* state);
// Runs the state's script before calculation once (set-up, then Start()); 1, or 5 for a null
// state or an exception.
OMBRIX_API int StartScriptDLL(CStateHandler* state);
// The energy scan of CalcEScanDLL spread over one worker thread per processor: every point is a
// one-point scan of its own on a fresh copy of the caller's state, post-processed on its own (so
// a moving average has no effect), and a point without optical constants at its energy keeps the
// R0 the caller put there. The caller's state is left as it was, and the result does not depend on
// the number of workers: the result of the lowest-numbered point that failed, else 6 when no point
// had optical constants, else 1.
OMBRIX_API int CalcEScanParallelDLL(CDataSet* data, CStateHandler* state);

// The engine's current fit. The getters hand out addresses inside it, valid until the next
// FitNewDLL, which replaces and destroys it; read through them only between steps, on the thread
// that iterates. All return 0.

// Builds a fit from a deep copy of *state (the caller keeps its state) and makes it current.
OMBRIX_API int FitNewDLL(CStateHandler* state);
// One step of the current fit by its state's `fitalgorithm`: 0 simplex, 1 Levenberg-Marquardt,
// 2 annealing simplex, any other value nothing. Nothing without a current fit.
OMBRIX_API int FitIterateDLL();
// *state := the current fit's own state (fit variables with their standard deviations), or
// nullptr without a current fit.
OMBRIX_API int FitGetFitStateDLL(CStateHandler** state);
// *data := the current fit's working data set (the last evaluated data set with its calculated
// curves), or nullptr.
OMBRIX_API int FitGetFitDataDLL(CDataSet** data);
// *fit := the current fit, or nullptr.
OMBRIX_API int FitGetFitDLL(CMultiFit** fit);
// The chi-square of the point the current fit evaluated last; NaN without a current fit or before
// its first evaluation.
OMBRIX_API double FitGetLastErrorDLL();

// The engine's current evolution, replaced and destroyed by the next EvolutionNewDLL. Its fields
// are read between generations only. All return 1.

// Builds an evolution from a deep copy of *state and makes it current.
OMBRIX_API int EvolutionNewDLL(CStateHandler* state);
// Runs one generation of the current evolution on the calling thread; nothing without one.
OMBRIX_API int EvolutionIterateDLL();
// *evolution := the current evolution, or nullptr.
OMBRIX_API int EvolutionGetEvolutionDLL(CEvolution** evolution);

// Hands the page server a deep copy of *state (only read): the first call starts the server on
// http://127.0.0.1:8080/ (loopback only), later calls replace its state between two requests.
// Prints the state's summary on standard output. Always 0; a null state changes nothing.
OMBRIX_API int StartWebserver(CStateHandler* state);
