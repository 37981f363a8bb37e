// libFuzzer target for the optical-constant table loaders (.db, .m, .e, .cff) and their
// interpolation. The first byte picks the loader ('d' .db, 'm' .m, 'e' .e, 'c' .cff, 'b' a .db and
// an .m table through LoadMaterialConstants, split at the first NUL; any other byte modulo 5);
// the rest is the file. Any input must load without a memory fault, a leak or a hang; a table
// that loaded is not empty, holds only finite numbers and rises strictly in energy; interpolating
// it anywhere inside its range stays within its values; NaN and energies outside the range read
// nothing outside it.
#include "engine/model/MaterialConstants.h"
#include "engine/model/OpticalConstants.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Base name of the table files, in a folder of this process.
std::string base;

void Check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "optical-constant tables: %s\n", what);
    std::abort();
}

void WriteFile(const std::string& name, const char* data, std::size_t size)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
}

template <class Entry> bool RisesStrictly(const CVector<Entry>& table)
{
    for (int i = 1; i < table.Count(); ++i)
        if (!(table[i].E > table[i - 1].E))
            return false;
    return true;
}

// Every number a loader read from its file is finite (the .db entries a .e table derives are
// computed, not read).
bool ReadNumbersFinite(const CMaterialConstants& material, bool derivedDb)
{
    const auto finite = [](std::initializer_list<double> values) {
        return std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x); });
    };
    if (!derivedDb)
        for (const CDeltaBetaEntry& entry : material.db)
            if (!finite({entry.E, entry.delta, entry.beta}))
                return false;
    for (const CDeltaBetaEntry& entry : material.m)
        if (!finite({entry.E, entry.delta, entry.beta}))
            return false;
    for (const CffEntry& entry : material.cff)
        if (!finite({entry.E, entry.f1, entry.f2}))
            return false;
    for (const CEpsilonEntry& entry : material.e) {
        if (!finite({entry.E}))
            return false;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                if (!finite({entry.tensor.e[row][col].real(), entry.tensor.e[row][col].imag()}))
                    return false;
    }
    return true;
}

// Energies to probe a table at: its ends, the middles of its steps, just outside, and values
// no table covers.
template <class Entry> std::vector<double> ProbeEnergies(const CVector<Entry>& table)
{
    std::vector<double> energies = {std::nan(""), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 0.0, -1.0};
    for (int i = 0; i < table.Count() && i < 64; ++i) {
        energies.push_back(table[i].E);
        if (i + 1 < table.Count())
            energies.push_back(table[i].E + 0.5 * (table[i + 1].E - table[i].E));
    }
    if (!table.IsEmpty()) {
        energies.push_back(std::nextafter(table[0].E, -INFINITY));
        energies.push_back(std::nextafter(table.Last().E, INFINITY));
    }
    return energies;
}

// Linear interpolation of moderate finite values stays within their smallest and largest one.
bool Moderate(double x)
{
    return std::fabs(x) < 1e300;
}
template <class Entry, class Field>
void CheckWithin(const CVector<Entry>& table, Field field, double value, const char* what)
{
    double lo = INFINITY, hi = -INFINITY;
    for (const Entry& entry : table) {
        const double x = entry.*field;
        if (!Moderate(x) || !Moderate(entry.E))
            return;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // One rounding of a + t (b - a) may step just past an end.
    const double slack = 4.0 * std::numeric_limits<double>::epsilon() * std::max(-lo, hi);
    Check(value >= lo - slack && value <= hi + slack, what);
}

void ProbeMaterial(const CMaterialConstants& material)
{
    for (double E : ProbeEnergies(material.db)) {
        if (!InDbRange(material, E))
            continue;
        const InterpolatedConstants c = InterpolateMaterialConstants(material, E);
        CheckWithin(material.db, &CDeltaBetaEntry::delta, c.delta, "delta leaves the table");
        CheckWithin(material.db, &CDeltaBetaEntry::beta, c.beta, "beta leaves the table");
        if (InMRange(material, E)) {
            CheckWithin(material.m, &CDeltaBetaEntry::delta, c.ddelta, "ddelta leaves the table");
            CheckWithin(material.m, &CDeltaBetaEntry::beta, c.dbeta, "dbeta leaves the table");
        }
    }
}

void ProbeElement(CMaterialConstants& material)
{
    for (double E : ProbeEnergies(material.cff)) {
        if (!InCffRange(material, E))
            continue;
        const InterpolatedConstants c = InterpolateElementConstants(material, E);
        CheckWithin(material.cff, &CffEntry::f1, c.delta, "f1 leaves the table");
        CheckWithin(material.cff, &CffEntry::f2, c.beta, "f2 leaves the table");
        Check(material.searchposition[3] >= 0 && material.searchposition[3] < material.cff.Count(),
              "the search position left the table");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = (std::filesystem::temp_directory_path() / "ombrix-table-fuzz-XXXXXX");
    if (mkdtemp(folder.data()) == nullptr)
        std::abort();
    base = folder + "/t";
    // The loaders report their progress on standard output; only the failures matter here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string kinds = "dmecb";
    const std::size_t picked = kinds.find(char(data[0]));
    const char kind = kinds[picked != std::string::npos ? picked : data[0] % kinds.size()];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    for (const char* extension : {".db", ".m", ".e", ".cff"})
        std::filesystem::remove(base + extension);

    CMaterialConstants material(kind == 'c' ? 1 : 0);
    bool loaded = false;
    switch (kind) {
    case 'd':
        WriteFile(base + ".db", text, length);
        loaded = LoadDbFile(material, base.c_str());
        Check(!loaded || !material.db.IsEmpty(), "an empty .db table loaded");
        break;
    case 'm':
        WriteFile(base + ".m", text, length);
        loaded = LoadMFile(material, base.c_str());
        Check(!loaded || !material.m.IsEmpty(), "an empty .m table loaded");
        break;
    case 'e':
        WriteFile(base + ".e", text, length);
        loaded = LoadEFile(material, base.c_str());
        Check(material.e.Count() == material.db.Count(), ".e and its .db table differ in length");
        break;
    case 'c':
        WriteFile(base + ".cff", text, length);
        loaded = LoadCffFile(material, base.c_str());
        Check(!loaded || !material.cff.IsEmpty(), "an empty .cff table loaded");
        break;
    default: {
        const char* nul = static_cast<const char*>(std::memchr(text, 0, length));
        const std::size_t dbLength = nul ? std::size_t(nul - text) : length;
        WriteFile(base + ".db", text, dbLength);
        if (nul)
            WriteFile(base + ".m", nul + 1, length - dbLength - 1);
        loaded = LoadMaterialConstants(material, base.c_str(), false);
        break;
    }
    }
    (void)loaded;
    Check(RisesStrictly(material.db) && RisesStrictly(material.m) && RisesStrictly(material.e) &&
              RisesStrictly(material.cff),
          "a table kept energies that do not rise strictly");
    Check(ReadNumbersFinite(material, kind == 'e'), "a table kept a number that is not finite");
    if (kind == 'c')
        ProbeElement(material);
    else
        ProbeMaterial(material);
    return 0;
}
