#include "console/MapScans.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace
{

// "from map %lf" (the console's thread runs in the C locale, main). The longest "%lf" of a
// double, that of -DBL_MAX, has 316 characters.
std::string MapScanTitle(double value)
{
    char text[400];
    std::snprintf(text, sizeof(text), "from map %lf", value);
    return text;
}

// A scan made from the map: resolution and multiplicator of the state's active data set, the
// polarisation of the letter (ray 2 stays pure pi), inactive.
CDataSet NewMapDataSet(const CStateHandler& state, double energy, char letter, double titleValue)
{
    CDataSet set;
    set.energy = energy;
    if (const CDataSet* active = state.ActiveDataSet()) {
        set.resolution = active->resolution;
        set.multiplicator = active->multiplicator;
    }
    CPolarization& p = set.polarization;
    switch (letter) {
    case 's':
        p.ray1sigmare = 1.0, p.ray1sigmaim = 0.0, p.ray1pire = 0.0, p.ray1piim = 0.0;
        break;
    case 'p':
        p.ray1sigmare = 0.0, p.ray1sigmaim = 0.0, p.ray1pire = 1.0, p.ray1piim = 0.0;
        break;
    case 'l':
        p.ray1sigmare = 1.0, p.ray1sigmaim = 0.0, p.ray1pire = 0.0, p.ray1piim = 1.0;
        p.NormalizeRay1();
        break;
    case 'r':
        p.ray1sigmare = 1.0, p.ray1sigmaim = 0.0, p.ray1pire = 0.0, p.ray1piim = -1.0;
        p.NormalizeRay1();
        break;
    default:
        break;
    }
    set.title = CString(MapScanTitle(titleValue));
    set.active = 0;
    return set;
}

// The letter of the polarisation a point's scan has: "v" is sigma and "h" pi, and a letter that
// names no polarisation leaves the default ray 1, sigma. The scan is sought and filed under this
// one letter, so that every point finds the scan an earlier point of its letter started.
char CanonicalMapLetter(char c)
{
    switch (c) {
    case 's':
    case 'p':
    case 'l':
    case 'r':
        return c;
    case 'h':
        return 'p';
    default:
        return 's';
    }
}

} // namespace

int MapScanIndex::Find(double key, char letter, MapScanWork& work) const
{
    if (!std::isfinite(key))
        return -1;
    // A window four tolerances wide on either side holds every key within one tolerance, however
    // the bounds round; the exact test is the one a look at every scan would make.
    const double reach = 4.0 * tolerance_;
    const auto begin = first_.lower_bound({letter, key - reach});
    const auto end = first_.upper_bound({letter, key + reach});
    int found = -1;
    for (auto it = begin; it != end; ++it) {
        ++work.scansExamined;
        if (std::fabs(it->first.second - key) <= tolerance_ && (found < 0 || it->second < found))
            found = it->second;
    }
    return found;
}

void MapScanIndex::Add(double key, char letter, int scan)
{
    if (std::isfinite(key))
        first_.emplace(std::make_pair(letter, key), scan);
}

char MapScanLetter(const CDataSet& set)
{
    const CString name = set.polarization.Ray1Name();
    return name.IsEmpty() ? '\0' : name.CStr()[0];
}

void AddMapPointToQzScans(ReflectivityMapData& map, double E, double q, double R, char c)
{
    c = CanonicalMapLetter(c);
    const int found = map.qzScanIndex.Find(E, c, map.work);
    if (found >= 0) {
        CDataSet& set = map.qzScans[found];
        set.qz.Add(q);
        set.R0.Add(R);
        return;
    }
    CDataSet set = NewMapDataSet(*map.state, E, c, E);
    set.qz.Add(q);
    set.R0.Add(R);
    map.qzScanIndex.Add(set.energy, c, map.qzScans.Count());
    map.qzScans.Add(set);
}

void AddMapPointToEnergyScans(ReflectivityMapData& map, double E, double q, double R, char c)
{
    c = CanonicalMapLetter(c);
    const int found = map.energyScanIndex.Find(q, c, map.work);
    if (found >= 0) {
        CDataSet& set = map.energyScans[found];
        set.qz.Add(q);
        set.R0.Add(R);
        set.eng.Add(E);
        return;
    }
    CDataSet set = NewMapDataSet(*map.state, E, c, q);
    set.qz.Add(q);
    set.R0.Add(R);
    set.eng.Add(E);
    map.energyScanIndex.Add(q, c, map.energyScans.Count());
    map.energyScans.Add(set);
}

int RemoveShortScans(CVector<CDataSet>& sets, MapScanWork& work, bool nameQzScans)
{
    // The scans that stay move down over the removed ones; a removed scan has, when it goes, its
    // index less the number of scans removed before it.
    int kept = 0;
    for (int i = 0; i < sets.Count(); ++i) {
        const CDataSet& set = sets[i];
        const int points = set.qz.Count();
        if (points < 16) {
            std::fprintf(stderr, "delete numnber %i\n", kept);
            // The index says nothing of the scan: its measured points are not fitted.
            if (nameQzScans)
                std::fprintf(stderr,
                             "Warning: the qz scan e=%lf p=%s holds %i point%s, fewer than 16; it "
                             "is not fitted\n",
                             set.energy, set.polarization.Ray1Name().CStr(), points,
                             points == 1 ? "" : "s");
            continue;
        }
        if (i != kept) {
            sets[kept] = std::move(sets[i]);
            ++work.setsMoved;
        }
        ++kept;
    }
    const int removed = sets.Count() - kept;
    while (sets.Count() > kept)
        sets.Delete(sets.Count() - 1);
    return removed;
}
