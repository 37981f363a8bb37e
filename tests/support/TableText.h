#pragma once

#include <complex>
#include <cstdio>
#include <string>
#include <vector>

// The text of a .e table of one material at the given energies (eV): the dielectric tensor of
// n = 1 - delta + i beta, n^2 on the diagonal and the gyrotropic pair xy = q, yx = -q off it
// (q = 0: a material that is not magnetic). Each line: E, then the real and the imaginary part
// of xx, xy, xz, yx, yy, yz, zx, zy, zz.
inline std::string EpsilonTableText(const std::vector<double>& energies, double delta, double beta,
                                    std::complex<double> q)
{
    std::string text = "# E and the tensor xx xy xz yx yy yz zx zy zz, real and imaginary\n";
    const std::complex<double> n(1.0 - delta, beta);
    const std::complex<double> e0 = n * n;
    const std::complex<double> zero(0.0, 0.0);
    const std::complex<double> tensor[9] = {e0, q, zero, -q, e0, zero, zero, zero, e0};
    for (double E : energies) {
        char line[64];
        std::snprintf(line, sizeof(line), "%.6f", E);
        text += line;
        for (const std::complex<double>& element : tensor) {
            std::snprintf(line, sizeof(line), " %.9e %.9e", element.real(), element.imag());
            text += line;
        }
        text += "\n";
    }
    return text;
}
