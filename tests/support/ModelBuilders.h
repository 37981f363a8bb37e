#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/FitVariable.h"
#include "engine/model/MaterialConstants.h"

#include <initializer_list>

// Small records the tests of several folders build their requests from.

// A curve (or any vector of numbers) holding the given values.
inline CVector<double> Curve(std::initializer_list<double> values)
{
    CVector<double> curve;
    for (double v : values)
        curve.Add(v);
    return curve;
}

// A data set holding only the given qz points (1/Angstrom).
inline CDataSet QzSet(std::initializer_list<double> qz)
{
    CDataSet set;
    for (double q : qz)
        set.qz.Add(q);
    return set;
}

// Turns a measured set into an energy scan at its qz points: point i at `from` + i `step` eV,
// both rays' reflectivities its R0.
inline void MakeEnergyScanSet(CDataSet& set, double from, double step)
{
    set.eng.Clear();
    for (int i = 0; i < set.qz.Count(); ++i)
        set.eng.Add(from + step * i);
    set.Rp = set.R0;
    set.Rm = set.R0;
}

// A flat .db table kept in a state's material cache: the same delta and beta at emin and emax
// (eV), so every energy between them interpolates to them.
inline CMaterialConstants FlatTable(const char* name, double delta, double beta,
                                    double emin = 100.0, double emax = 30000.0)
{
    CMaterialConstants record(0);
    record.name = CString(name);
    for (double e : {emin, emax}) {
        CDeltaBetaEntry entry;
        entry.E = e;
        entry.delta = delta;
        entry.beta = beta;
        record.db.Add(entry);
    }
    return record;
}

// A thickness variable of layer `layer`.
inline TFitVariable ThicknessVariable(int layer, double value, double step, double lower,
                                      double upper)
{
    TFitVariable v;
    v.kind = FitThickness;
    v.index = layer;
    v.value = value;
    v.delta = step;
    v.lower = lower;
    v.upper = upper;
    return v;
}
