#include "engine/model/OpticalConstants.h"

#include <cmath>
#include <complex>

namespace
{

// Inclusive range test on the first and the last entry of a table.
template <class Entry> bool InRange(const CVector<Entry>& table, double E)
{
    return !table.IsEmpty() && E >= table[0].E && E <= table.Last().E;
}

// The interval [k-1, k] that holds E, for a table with rising energies and E inside it: k is the
// first index from 1 upwards whose energy is at or above E. Returns the fraction t of the way
// from entry k-1 to entry k. A one-entry table gives k = 0 and t = 0.
template <class Entry> double FindInterval(const CVector<Entry>& table, double E, int& k)
{
    if (table.Count() < 2) {
        k = 0;
        return 0.0;
    }
    // Bisection over the rising energies: the first k in [1, count - 1) with E_k >= E, else
    // count - 1 (a NaN energy gives 1). A table of n entries costs log n per call, so converting
    // or scanning a whole table stays proportional to its length.
    int lo = 1;
    int hi = table.Count() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (table[mid].E < E)
            lo = mid + 1;
        else
            hi = mid;
    }
    k = lo;
    return (E - table[k - 1].E) / (table[k].E - table[k - 1].E);
}

double Lerp(double a, double b, double t)
{
    return a + t * (b - a);
}

} // namespace

bool InDbRange(const CMaterialConstants& material, double E)
{
    return InRange(material.db, E);
}
bool InMRange(const CMaterialConstants& material, double E)
{
    return InRange(material.m, E);
}
bool InCffRange(const CMaterialConstants& material, double E)
{
    return InRange(material.cff, E);
}

InterpolatedConstants InterpolateMaterialConstants(const CMaterialConstants& material, double E)
{
    InterpolatedConstants c;
    const CVector<CDeltaBetaEntry>& db = material.db;
    if (db.IsEmpty())
        return c;
    // delta and beta clamp to the end entries; inside, linear in E.
    if (E <= db[0].E) {
        c.delta = db[0].delta;
        c.beta = db[0].beta;
    } else if (E >= db.Last().E) {
        c.delta = db.Last().delta;
        c.beta = db.Last().beta;
    } else {
        int k = 0;
        const double t = FindInterval(db, E, k);
        c.delta = Lerp(db[k - 1].delta, db[k].delta, t);
        c.beta = Lerp(db[k - 1].beta, db[k].beta, t);
    }

    // A loaded .e file always fills the .m table, so an empty .m table means no .e either.
    const CVector<CDeltaBetaEntry>& m = material.m;
    if (m.IsEmpty())
        return c;
    // The magnetic parts and the tensor count on the whole of their tables, ends included.
    if (InRange(m, E)) {
        int k = 0;
        const double t = FindInterval(m, E, k);
        const int lower = k > 0 ? k - 1 : 0;
        c.ddelta = Lerp(m[lower].delta, m[k].delta, t);
        c.dbeta = Lerp(m[lower].beta, m[k].beta, t);
    }

    const CVector<CEpsilonEntry>& e = material.e;
    if (InRange(e, E)) {
        int k = 0;
        const double t = FindInterval(e, E, k);
        const int lower = k > 0 ? k - 1 : 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const std::complex<double>& a = e[lower].tensor.e[i][j];
                const std::complex<double>& b = e[k].tensor.e[i][j];
                c.tensor.e[i][j] =
                    std::complex<double>(Lerp(a.real(), b.real(), t), Lerp(a.imag(), b.imag(), t));
            }
        c.usetensor = 1;
        c.tensorsource.kind = TensorSource::Table;
    }
    return c;
}

InterpolatedConstants InterpolateElementConstants(CMaterialConstants& material, double E)
{
    InterpolatedConstants c;
    const CVector<CffEntry>& cff = material.cff;
    if (cff.IsEmpty())
        return c;
    if (E <= cff[0].E) {
        c.delta = cff[0].f1;
        c.beta = cff[0].f2;
        return c;
    }
    if (E >= cff.Last().E) {
        c.delta = cff.Last().f1;
        c.beta = cff.Last().f2;
        return c;
    }
    // A NaN energy lies in no interval; the search below would step past the table's end.
    if (std::isnan(E)) {
        c.delta = E;
        c.beta = E;
        return c;
    }

    // Here E[0] < E < E[last], so the table has at least two entries and every step below stays
    // inside it. The saved position travels with the state; keep it inside the table.
    const int last = cff.Count() - 1;
    int p = material.searchposition[3];
    if (p < 0)
        p = 0;
    if (p > last)
        p = last;
    int k;
    if (E > cff[p].E) {
        k = p + 1;
        while (cff[k].E < E)
            ++k;
    } else if (E < cff[p].E) {
        int i = p - 1;
        while (E < cff[i].E)
            --i;
        k = i + 1;
    } else {
        k = p + 1;
    }
    material.searchposition[3] = k;

    const double t = (E - cff[k - 1].E) / (cff[k].E - cff[k - 1].E);
    c.delta = Lerp(cff[k - 1].f1, cff[k].f1, t);
    c.beta = Lerp(cff[k - 1].f2, cff[k].f2, t);
    return c;
}
