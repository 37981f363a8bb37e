#include "gui/views/ReflDetails.h"

#include "engine/numbers/NumberTraits.h"

#include <cmath>
#include <limits>
#include <numbers>

CReflDetails::CReflDetails(const CStateHandler& state, double qzValue)
    : R(std::numeric_limits<double>::quiet_NaN()), qz(qzValue),
      theta(std::numeric_limits<double>::quiet_NaN())
{
    using C = std::complex<double>;
    const int N = state.layers.Count();
    if (N < 1)
        return;
    const auto n = std::size_t(N);
    const C zero(0.0, 0.0);
    kz.assign(n, zero);
    fresnel.assign(n, zero);
    incoming.assign(n, zero);
    reflected.assign(n, zero);
    ratio.assign(n, zero);
    z.assign(n + 2, 0.0);

    // The drawn range reaches 40 Angstrom into the substrate and into the ambient; the
    // thicknesses of substrate and ambient are not used.
    z[0] = -40.0;
    z[1] = 0.0;
    for (std::size_t j = 1; j + 1 < n; ++j)
        z[j + 1] = z[j] + state.layers[int(j)].d;
    z[n] = z[n - 1] + 40.0;

    const double k = 2.0 * std::numbers::pi / state.lambda;
    const double s = qz / (2.0 * k);
    if (std::fabs(s) > 1.0)
        return; // no real grazing angle; NaN s goes on and spreads
    theta = std::asin(s);

    // kz = k sqrt(n^2 - cos^2 theta), the radicand formed as (n - 1)(n + 1) + sin^2 theta: the
    // same quantity without subtracting two numbers near 1 (n^2 and cos^2 theta differ from 1 by
    // about 1e-5, so the direct difference keeps only some 11 of the 16 digits). A lossless layer
    // below its critical angle gets +i k sqrt(|radicand|), a wave decaying into the layer.
    const double s2 = s * s;
    for (std::size_t j = 0; j < n; ++j) {
        const Schicht<double>& layer = state.layers[int(j)];
        const C dn(-layer.delta, layer.beta); // n - 1
        const C radicand = dn * C(2.0 - layer.delta, layer.beta) + s2;
        kz[j] = k * PrincipalSqrt(radicand);
    }

    // Fresnel coefficients of the interfaces seen from above, with the Nevot-Croce factor of the
    // lower layer's roughness (a zero roughness gives exp(0) = 1 exactly).
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const double sigma = state.layers[int(j)].sigma;
        fresnel[j] = (kz[j + 1] - kz[j]) / (kz[j + 1] + kz[j]) *
                     std::exp(-2.0 * kz[j] * kz[j + 1] * (sigma * sigma));
    }

    // Parratt ratios from the substrate upwards, referred to the height origin: ratio_(j-1) is
    // reflected_j / incoming_j, so at the interface z_(j+1) the lower side's ratio is
    // ratio_(j-1) exp(2 i kz_j z_(j+1)), and the upper side's is moved back to the origin with
    // exp(-2 i kz_(j+1) z_(j+1)).
    const C I(0.0, 1.0);
    if (n >= 2)
        ratio[0] = fresnel[0];
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const C E = std::exp(2.0 * I * kz[j] * z[j + 1]);
        const C lower = ratio[j - 1] * E;
        ratio[j] = std::exp(-2.0 * I * kz[j + 1] * z[j + 1]) * (fresnel[j] + lower) /
                   (1.0 + fresnel[j] * lower);
    }
    const std::size_t top = n >= 2 ? n - 2 : 0;
    R = ratio[top].real() * ratio[top].real() + ratio[top].imag() * ratio[top].imag();

    // Amplitudes from the ambient downwards. At the interface z_(j+1), with a, b the downward
    // and upward waves just above and c, d just below: b = r a + (1 - r) d and
    // c = (1 + r) a - r d (r = fresnel_j), written with M = exp(i kz_(j+1) z_(j+1)) and
    // O = exp(i kz_j z_(j+1)) for the amplitudes at the origin.
    incoming[n - 1] = C(1.0, 0.0);
    reflected[n - 1] = ratio[top];
    for (std::size_t jj = n - 1; jj-- > 0;) {
        const C M = std::exp(I * kz[jj + 1] * z[jj + 1]);
        const C O = std::exp(I * kz[jj] * z[jj + 1]);
        const C f = fresnel[jj];
        reflected[jj] = incoming[jj + 1] * (ratio[jj] * M * M - f) / ((1.0 - f) * M * O);
        incoming[jj] = (1.0 + f) * incoming[jj + 1] * O / M - f * reflected[jj] * O * O;
    }
}
