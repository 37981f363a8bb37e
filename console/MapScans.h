#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

#include <map>
#include <utility>

// The work of grouping a map, counted so that it can be bounded: the scans a point looked at
// while it sought its scan, and the data sets moved while short scans were removed.
struct MapScanWork {
    long long scansExamined = 0;
    long long setsMoved = 0;
};

// Finds the first scan (lowest index) whose key lies within a tolerance of a point's key and
// whose polarisation letter is the point's, looking only at the scans whose keys lie near it:
// scans are kept ordered by letter and key. Keys that are not finite are never within a tolerance
// of anything and are not kept.
class MapScanIndex
{
public:
    explicit MapScanIndex(double tolerance) : tolerance_(tolerance) {}

    // The index of the first scan with `letter` whose key differs from `key` by at most the
    // tolerance, or -1; each scan looked at is counted in `work`.
    int Find(double key, char letter, MapScanWork& work) const;
    // Records scan number `scan` (scans are added in rising order) with its key and letter.
    void Add(double key, char letter, int scan);

private:
    double tolerance_;
    // The first scan of every (letter, key); a later scan of the same key is never the first.
    std::map<std::pair<char, double>, int> first_;
};

// The measurements of "Map.dat" grouped into scans, for the map fit (-fitmap).
struct ReflectivityMapData {
    CVector<CDataSet> qzScans;      // one per energy and polarisation letter
    CVector<CDataSet> energyScans;  // one per qz value and polarisation letter
    CVector<CDataSet> fittedCurves; // one calculated curve per fitted qz scan, in fit order
    CStateHandler* state = nullptr; // the first loaded state; not owned
    // The scans by energy and by first qz while the points are added (the two functions below
    // alone add scans then; the later ordering of the scans ends their use).
    MapScanIndex qzScanIndex{0.01};
    MapScanIndex energyScanIndex{0.001};
    MapScanWork work;
    // Whether a line of the file held a carriage return that no line feed follows.
    bool loneCarriageReturn = false;
};

// The first character of the data set's ray-1 polarisation name ('\0' for none).
char MapScanLetter(const CDataSet& set);

// Adds the point (energy E in eV, qz q in 1/Angstrom, reflectivity R, polarisation letter c) to
// the first qz scan within 0.01 eV of E whose polarisation is that of c, or starts a new scan:
// "s" and "v" are sigma, "p" and "h" pi, "l" left and "r" right circular, and any other letter
// is sigma, the default polarisation.
void AddMapPointToQzScans(ReflectivityMapData& map, double E, double q, double R, char c);
// The same for the energy scans: the first one whose first qz is within 0.001 of q.
void AddMapPointToEnergyScans(ReflectivityMapData& map, double E, double q, double R, char c);

// Removes every scan of fewer than 16 points in one pass and returns their number. Each removed
// scan is named on standard error by "delete numnber %i" with the index it has when it goes, as if
// the first short scan were removed again and again, the later ones moving down by one each time;
// with `nameQzScans` a line after it names the scan by its energy, polarisation and point count.
int RemoveShortScans(CVector<CDataSet>& sets, MapScanWork& work, bool nameQzScans = false);
