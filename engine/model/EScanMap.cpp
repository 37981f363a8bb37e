#include "engine/model/EScanMap.h"

#include "engine/model/OpticalConstants.h"

#include <cstdint>
#include <cstdio>
#include <new>

namespace
{

// Builds the grid into `set` when the request describes one (CheckMapGridSize). The set is only
// touched when the whole grid could be allocated.
bool BuildGrid(const MapParameters& p, CDataSet& set)
{
    const MapGridSize size = CheckMapGridSize(p);
    if (size == MapGridSize::TooFewPoints) {
        std::fprintf(stderr, "The map needs at least 2 energies and 2 qz values (n1 %i, n2 %i)",
                     int(p.n1), int(p.n2));
        return false;
    }
    const int64_t n = int64_t(p.n1) * int64_t(p.n2);
    try {
        if (size == MapGridSize::TooManyPoints)
            throw std::bad_alloc();
        CVector<double> qz;
        CVector<double> eng;
        CVector<double> r0;
        qz.SetSize(int(n), 0.0);
        eng.SetSize(int(n), 0.0);
        r0.SetSize(int(n), 1.0);
        r0[0] = 0.0;
        // Energy runs fastest: point j * n1 + k has energy index k and qz index j.
        for (int j = 0; j < p.n2; ++j)
            for (int k = 0; k < p.n1; ++k) {
                const int i = j * p.n1 + k;
                eng[i] = p.min1 - double(k) / double(p.n1 - 1) * (p.min1 - p.max1);
                qz[i] = p.min2 - double(j) / double(p.n2 - 1) * (p.min2 - p.max2);
            }
        set.qz = std::move(qz);
        set.eng = std::move(eng);
        set.R0 = std::move(r0);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "The map of %i x %i points is too large", int(p.n1), int(p.n2));
        return false;
    }
    return true;
}

} // namespace

MapGridSize CheckMapGridSize(const MapParameters& p)
{
    if (p.n1 < 2 || p.n2 < 2)
        return MapGridSize::TooFewPoints;
    if (int64_t(p.n1) * int64_t(p.n2) > INT32_MAX)
        return MapGridSize::TooManyPoints;
    return MapGridSize::Fits;
}

void BuildEScanMapGrid(const MapParameters& parameters, CDataSet& set)
{
    BuildGrid(parameters, set);
}

int RunEScanMap(CStateHandler& state, MapParameters& parameters, CDataSet& set,
                const EScanFunction& scan, std::FILE* progress, EScanMapRefusal* refusal)
{
    auto refuse = [refusal](EScanMapRefusal why) {
        if (refusal != nullptr)
            *refusal = why;
        return 6;
    };
    if (refusal != nullptr)
        *refusal = EScanMapRefusal::None;
    if (!LoadOpticalConstantsForLayers(state, progress)) {
        std::fputs("You need db-files for all layers", stderr);
        return refuse(EScanMapRefusal::MissingTables);
    }
    double emin = 0.0;
    double emax = 0.0;
    CommonEnergyRange(state, emin, emax);
    if (emin > parameters.min1)
        parameters.min1 = emin;
    if (parameters.max1 > emax)
        parameters.max1 = emax;
    // A request that gives no grid is refused like missing tables: the scan would index an empty
    // or partly filled set.
    if (!BuildGrid(parameters, set))
        return refuse(EScanMapRefusal::Grid);
    return scan(&set, &state);
}
