// Writes the optical-constant tables of the Fe L3 example into the current folder:
//   Fe.db, Al2O3.db, Si.db, vacuum.db  delta and beta from xraylib (atomic scattering factors,
//                                      tabulated densities, 680-750 eV in 0.25 eV steps);
//   Fe.m                               an illustrative magnetic dichroic line shape (below);
//   Al2O3.m, Si.m, vacuum.m            zero magnetic constants for the non-magnetic layers
//                                      (energy scans of a magnetic state need a .m table for
//                                      every layer).
// Build and run it through make-tables.sh.
//
// xraylib's constants are atomic. beta (from the total cross section) has the L3 and L2 edges of
// iron as plain steps at 706.8 and 719.9 eV, without the white lines of metallic iron. delta
// (from the anomalous scattering factor f') comes from a table that smooths the edges over about
// 10 eV: its dispersive swing, and the reflectivity maximum it makes in an energy scan near
// 716 eV, lie some 10 eV above the steps of beta. Good enough to show how tabulated constants
// enter a calculation, not a substitute for measured constants.
//
// The magnetic constants are NOT measured data. They are two Lorentzian lines with the sign
// pattern of iron's circular dichroism (one sign at L3, the other, weaker, at L2), with the
// dispersive ddelta that belongs to each absorptive dbeta line: the magnetic part of the index,
// m cos(theta) (ddelta - i dbeta), is the causal line sum
//   ddelta - i dbeta = sum_j (-A_j G_j) / (E_j - E - i G_j),
// so dbeta = A_j G_j^2 / ((E - E_j)^2 + G_j^2) peaks at A_j and
// ddelta = A_j G_j (E - E_j) / ((E - E_j)^2 + G_j^2) is its Kramers-Kronig partner.

#include <xraylib/xraylib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// make-tables.sh passes the version pkg-config reports; xraylib's headers carry none.
#ifndef XRL_VERSION_TEXT
#define XRL_VERSION_TEXT "(version unknown)"
#endif

namespace
{

constexpr double kFirstEnergy = 680.0; // eV
constexpr double kLastEnergy = 750.0;
constexpr double kStep = 0.25;
constexpr int kRows = int((kLastEnergy - kFirstEnergy) / kStep + 0.5) + 1;

double Energy(int row)
{
    return kFirstEnergy + kStep * row;
}

struct Material {
    const char* name;    // file name without extension, the layers' layer_db
    const char* formula; // xraylib compound; nullptr for vacuum
    double density;      // g/cm^3
    const char* densityNote;
};

// Bulk densities; the alumina is sapphire's.
constexpr Material kMaterials[] = {
    {"Fe", "Fe", 7.874, "bulk iron"},
    {"Al2O3", "Al2O3", 3.95, "sapphire"},
    {"Si", "Si", 2.33, "bulk silicon"},
    {"vacuum", nullptr, 0.0, ""},
};

struct DichroicLine {
    double center;    // eV
    double halfWidth; // G, half width at half maximum, eV
    double amplitude; // A, the dbeta at the centre
};

// Each line 1.2 eV above its absorption step (so it sits on the step, as iron's dichroism
// does), L2 opposite and weaker. Amplitudes are chosen so that beta +- dbeta stays positive
// everywhere: neither helicity may see a gain.
constexpr DichroicLine kLines[] = {
    {708.0, 1.0, 3.0e-4},
    {721.1, 1.5, -1.5e-4},
};

FILE* OpenTable(const std::string& name)
{
    FILE* file = std::fopen(name.c_str(), "w");
    if (!file) {
        std::perror(name.c_str());
        std::exit(1);
    }
    return file;
}

void Close(FILE* file, const std::string& name)
{
    if (std::ferror(file) || std::fclose(file) != 0) {
        std::fprintf(stderr, "%s could not be written\n", name.c_str());
        std::exit(1);
    }
}

// delta = 1 - Re n and beta = Im n of a compound at energy E (eV).
void Constants(const Material& m, double energy, double& delta, double& beta)
{
    if (!m.formula) {
        delta = beta = 0.0;
        return;
    }
    xrl_error* error = nullptr;
    const double keV = energy / 1000.0;
    const double re = Refractive_Index_Re(m.formula, keV, m.density, &error);
    const double im = error ? 0.0 : Refractive_Index_Im(m.formula, keV, m.density, &error);
    if (error) {
        std::fprintf(stderr, "xraylib: %s\n", error->message);
        std::exit(1);
    }
    delta = 1.0 - re;
    beta = im;
}

void MagneticConstants(double energy, double& ddelta, double& dbeta)
{
    ddelta = dbeta = 0.0;
    for (const DichroicLine& line : kLines) {
        const double x = energy - line.center;
        const double g = line.halfWidth;
        const double denominator = x * x + g * g;
        ddelta += line.amplitude * g * x / denominator;
        dbeta += line.amplitude * g * g / denominator;
    }
}

} // namespace

int main()
{
    for (const Material& m : kMaterials) {
        const std::string name = std::string(m.name) + ".db";
        FILE* file = OpenTable(name);
        std::fprintf(file, "# %s: delta and beta against photon energy (eV)\n", m.name);
        if (m.formula)
            std::fprintf(file,
                         "# written by make-tables.sh from xraylib %s (Refractive_Index_Re/Im), "
                         "%s at %g g/cm^3 (%s)\n",
                         XRL_VERSION_TEXT, m.formula, m.density, m.densityNote);
        else
            std::fprintf(file, "# written by make-tables.sh: the ambient, n = 1\n");
        for (int row = 0; row < kRows; ++row) {
            double delta, beta;
            Constants(m, Energy(row), delta, beta);
            std::fprintf(file, "%.2f %.6e %.6e\n", Energy(row), delta, beta);
        }
        Close(file, name);
    }

    // Fe.m: the illustrative dichroic lines. Both helicities must keep an absorbing medium.
    Material iron = kMaterials[0];
    FILE* file = OpenTable("Fe.m");
    std::fprintf(file,
                 "# Fe: ILLUSTRATIVE magnetic constants ddelta and dbeta, NOT measured data.\n"
                 "# written by make-tables.sh: two Lorentzian dichroic lines with their\n"
                 "# Kramers-Kronig dispersive partners, chosen to show a dichroic scan:\n");
    for (const DichroicLine& line : kLines)
        std::fprintf(file, "#   centre %.1f eV, half width %.1f eV, peak dbeta %+.1e\n",
                     line.center, line.halfWidth, line.amplitude);
    for (int row = 0; row < kRows; ++row) {
        const double energy = Energy(row);
        double delta, beta, ddelta, dbeta;
        Constants(iron, energy, delta, beta);
        MagneticConstants(energy, ddelta, dbeta);
        if (!(beta - std::fabs(dbeta) > 0.0)) {
            std::fprintf(stderr, "at %.2f eV |dbeta| %.3e reaches beta %.3e\n", energy, dbeta,
                         beta);
            return 1;
        }
        std::fprintf(file, "%.2f %.6e %.6e\n", energy, ddelta, dbeta);
    }
    Close(file, "Fe.m");

    for (const Material& m : kMaterials) {
        if (std::string(m.name) == "Fe")
            continue;
        const std::string name = std::string(m.name) + ".m";
        FILE* zero = OpenTable(name);
        std::fprintf(zero, "# %s: not magnetic (written by make-tables.sh)\n", m.name);
        std::fprintf(zero, "%.2f 0 0\n%.2f 0 0\n", kFirstEnergy, kLastEnergy);
        Close(zero, name);
    }
    return 0;
}
