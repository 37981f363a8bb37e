// The fit-variable table's names and the start value, step and bounds of a new variable.

#include "gui/shell/tables/FitVariableTable.h"

#include "gui/shell/toolkit/SysUtils.h"

#include <algorithm>
#include <utility>

namespace
{

// The start value and the default bounds of a kind, before ordering.
struct Start {
    double value = 0.0;
    double lower = 0.0;
    double upper = 0.0;
};

template <class T> const T* At(const CVector<T>& list, int index)
{
    return index >= 0 && index < list.Count() ? &list[index] : nullptr;
}

// Looks up the current value of the variable `kind` names in `s` and fills `start` with it and the
// kind's default bounds. It returns false, leaving `start` untouched, when the layer, gauss
// function, script parameter, element system or active data set it needs does not exist, or when
// `kind` matches none of the branches.
bool StartOf(const CStateHandler& s, int kind, int index, int element, Start& start)
{
    // Every successful branch ends through this lambda, so filling and returning true stay one
    // step.
    auto fill = [&start](double value, double lower, double upper) {
        start = {value, lower, upper};
        return true;
    };
    if (kind >= FitThickness && kind <= FitBetaM) {
        const Schicht<double>* l = At(s.layers, index);
        if (!l)
            return false;
        switch (kind) {
        case FitThickness:
            // Bounds are ±20 % of the thickness: a thickness of 50 gives 40 .. 60.
            return fill(l->d, 0.8 * l->d, 1.2 * l->d);
        case FitDelta:
            return fill(l->delta, -0.1, 0.1);
        case FitBeta:
            return fill(l->beta, 0.0, 0.1);
        case FitSigma:
            return fill(l->sigma, 0.0, 20.0);
        case FitDeltaM:
            // For a negative ddelta these come out reversed (ddelta -2 gives 20 .. -20);
            // NewFitVariable puts them in order.
            return fill(l->ddelta, -10.0 * l->ddelta, 10.0 * l->ddelta);
        default:
            return fill(l->dbeta, -10.0 * l->dbeta, 10.0 * l->dbeta);
        }
    }
    if (kind == FitResolution)
        return fill(s.resolution, 0.0, 0.1);
    if (kind == FitMeasMult || kind == FitQzMovement) {
        const CDataSet* set = s.ActiveDataSet();
        if (!set)
            return false;
        if (kind == FitMeasMult)
            return fill(set->multiplicator, 0.1 * set->multiplicator, 10.0 * set->multiplicator);
        return fill(set->qztranslation, -1.0, 1.0);
    }
    if (kind >= FitGaussDelta && kind <= FitGaussZ) {
        const CGaussFunc* g = At(s.gaussfunctions, index);
        if (!g)
            return false;
        switch (kind) {
        case FitGaussDelta:
            return fill(g->delta, -10.0 * g->delta, 10.0 * g->delta);
        case FitGaussBeta:
            return fill(g->beta, -10.0 * g->beta, 10.0 * g->beta);
        case FitGaussVariance:
            return fill(g->variance, 0.0, 10.0 * g->variance);
        default:
            return fill(g->z, -1.0, 1.0);
        }
    }
    if (kind == FitScript) {
        const double* p = At(s.scriptparameters, index);
        // `fill` runs only when `p` names a parameter, so an index outside the list returns false.
        return p && fill(*p, 0.0, 2.0);
    }
    if (kind >= FitElDensity && kind <= FitElSigma) {
        const ElementLayerSystem* system = At(s.elementsystems, element);
        // The system comes from `element`, and the sub-layer from `index` within that system.
        const ElementLayer<double>* l = system ? At(system->layers, index) : nullptr;
        if (!l)
            return false;
        if (kind == FitElDensity)
            return fill(l->el_density, 0.0, 1.5 * l->el_density);
        if (kind == FitElThickness)
            return fill(l->el_d, 0.0, 1.5 * l->el_d);
        return fill(l->el_sigma, 0.0, 20.0);
    }
    return false;
}

} // namespace

std::string FitVariableCaption(const TFitVariable& v, const CVector<ElementLayerSystem>& systems)
{
    const char* name = FitVariableKindName(v.kind);
    // A kind with no name shows its number.
    std::string caption = name ? std::string(name) : tk::IntToStr(v.kind);
    // An element variable always ends with its index, even one the systems do not cover, and then
    // has no symbol in front.
    if (v.elementindex >= 0) {
        if (v.elementindex < systems.Count())
            caption = std::string(systems[v.elementindex].element.Str()) + " " + caption;
        return caption + " " + tk::IntToStr(v.index);
    }
    if (v.index < 0)
        return caption;
    return caption + " " + tk::IntToStr(v.index);
}

bool IsFitVariable(const TFitVariable& v, int kind, int index, int element)
{
    // An element index of -1 matches any `element`, so a material, gauss or script variable is
    // found whatever element is selected.
    return v.kind == kind && v.index == index &&
           (v.elementindex == -1 || v.elementindex == element);
}

bool HasMultipliedBounds(int kind)
{
    switch (kind) {
    case FitThickness:
    case FitDeltaM:
    case FitBetaM:
    case FitMeasMult:
    case FitGaussDelta:
    case FitGaussBeta:
    case FitGaussVariance:
    case FitElDensity:
    case FitElThickness:
        return true;
    default:
        return false;
    }
}

bool NewFitVariable(const CStateHandler& state, int kind, int index, int element,
                    TFitVariable& variable)
{
    Start start;
    if (!StartOf(state, kind, index, element, start))
        return false;
    TFitVariable v;
    v.kind = kind;
    v.index = index;
    // Only element kinds keep `element`. Other kinds get -1, so IsFitVariable finds them under any
    // selected element.
    v.elementindex = kind >= FitElDensity && kind <= FitElSigma ? element : -1;
    v.value = start.value;
    // The step is 5 % of the value: 40 gives 2, a negative value gives a negative step and 0 gives
    // 0.
    v.delta = 0.05 * start.value;
    // A negative value turns multiplied bounds round, and a value outside a fixed range (a
    // gauss centre at 50, a roughness of 25) would start the fit outside its own box.
    if (start.lower > start.upper)
        std::swap(start.lower, start.upper);
    // The default range is widened to include the value; for example, a resolution of 0.3 with
    // bounds 0 .. 0.1 becomes 0 .. 0.3.
    v.lower = std::min(start.lower, start.value);
    v.upper = std::max(start.upper, start.value);
    // `variable` is written only here, so a false return leaves the caller's variable unchanged.
    variable = v;
    return true;
}
