#include "engine/model/FitVariableApplication.h"

namespace
{

template <class T> T* Entry(CVector<T>& list, int i)
{
    return i >= 0 && i < list.Count() ? &list[i] : nullptr;
}

// Where a variable's number lives in the state, or nullptr when its kind, index, element index or
// (kinds 7 and 8) the active data-set index names nothing; such a variable is passed over.
double* Target(CStateHandler& state, const TFitVariable& v)
{
    const int i = v.index;
    if (v.kind >= FitThickness && v.kind <= FitBetaM) {
        Schicht<double>* layer = Entry(state.layers, i);
        if (layer == nullptr)
            return nullptr;
        switch (v.kind) {
        case FitThickness:
            return &layer->d;
        case FitDelta:
            return &layer->delta;
        case FitBeta:
            return &layer->beta;
        case FitSigma:
            return &layer->sigma;
        case FitDeltaM:
            return &layer->ddelta;
        default:
            return &layer->dbeta;
        }
    }
    if (v.kind == FitResolution)
        return &state.resolution;
    if (v.kind == FitMeasMult || v.kind == FitQzMovement) {
        CDataSet* set = state.ActiveDataSet();
        if (set == nullptr)
            return nullptr;
        return v.kind == FitMeasMult ? &set->multiplicator : &set->qztranslation;
    }
    if (v.kind >= FitGaussDelta && v.kind <= FitGaussZ) {
        CGaussFunc* g = Entry(state.gaussfunctions, i);
        if (g == nullptr)
            return nullptr;
        switch (v.kind) {
        case FitGaussDelta:
            return &g->delta;
        case FitGaussBeta:
            return &g->beta;
        case FitGaussVariance:
            return &g->variance;
        default:
            return &g->z;
        }
    }
    if (v.kind == FitScript)
        return Entry(state.scriptparameters, i);
    if (v.kind >= FitElDensity && v.kind <= FitElSigma) {
        ElementLayerSystem* system = Entry(state.elementsystems, v.elementindex);
        if (system == nullptr)
            return nullptr;
        ElementLayer<double>* layer = Entry(system->layers, i);
        if (layer == nullptr)
            return nullptr;
        switch (v.kind) {
        case FitElDensity:
            return &layer->el_density;
        case FitElThickness:
            return &layer->el_d;
        default:
            return &layer->el_sigma;
        }
    }
    return nullptr;
}

// A delta or beta variable tied to data sets takes effect only while one of them is the active
// set: it counts when its first tie is unset (-1) or either tie names the active set.
bool BoundToActiveSet(const CStateHandler& state, const TFitVariable& v)
{
    if (v.kind != FitDelta && v.kind != FitBeta)
        return true;
    const int a = state.activedatasetindex;
    return v.dataset1 == -1 || v.dataset1 == a || v.dataset2 == a;
}

} // namespace

int ApplyFitVariables(CStateHandler& state)
{
    for (const TFitVariable& v : state.fitvariables) {
        if (!BoundToActiveSet(state, v))
            continue;
        double* target = Target(state, v);
        if (target == nullptr)
            continue;
        *target = v.value;
        // The measurement multiplicator is shared by every data set that takes part in the fit
        // (the active set gets it first, and again should its own flag be set).
        if (v.kind == FitMeasMult) {
            for (CDataSet& set : state.datasets)
                if (set.active != 0)
                    set.multiplicator = v.value;
        }
    }
    return state.fitvariables.Count();
}

void ReadBackFitVariables(CStateHandler& state, bool opticalOnly)
{
    for (TFitVariable& v : state.fitvariables) {
        const bool optical =
            v.kind == FitDelta || v.kind == FitBeta || v.kind == FitDeltaM || v.kind == FitBetaM;
        if (opticalOnly && !optical)
            continue;
        // Read back under the rule that writes: a delta or beta variable tied to a data set that
        // is not active did not set the layer's value, so it keeps its own.
        if (!BoundToActiveSet(state, v))
            continue;
        if (const double* source = Target(state, v))
            v.value = *source;
    }
}
