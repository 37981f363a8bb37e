#pragma once
// The field details of a layer stack at one qz: interface heights, wave-vector components,
// Fresnel coefficients, Parratt ratios, the reflectivity and the amplitudes of the downward and
// upward waves in every layer. A small sigma-polarised Parratt calculation in double precision on
// the unsliced layers; no resolution, slicing, magnetisation, tensor or script.

#include "engine/model/StateHandler.h"

#include <complex>
#include <vector>

class CReflDetails
{
public:
    // Computes everything. A state without layers gives empty vectors. Beyond the angle criterion
    // |qz / 2k| > 1 only `z` and `qz` are set: the complex vectors hold zeros, R and theta NaN.
    CReflDetails(const CStateHandler& state, double qz);

    // Heights in Angstrom, growing from the substrate towards the ambient: z[0] = -40 (inside
    // the substrate), z[j+1] the interface between layers j and j+1 (z[1] = 0 the top of the
    // substrate), z[N] 40 Angstrom into the ambient. N + 2 entries; the last is a spare (0).
    std::vector<double> z;
    // Per layer, 1/Angstrom: kz = k sqrt(n^2 - cos^2 theta), principal root.
    std::vector<std::complex<double>> kz;
    // Entry j: Fresnel coefficient of the interface between layers j and j+1 with its Nevot-Croce
    // factor exp(-2 kz_j kz_(j+1) sigma_j^2); entry N-1 stays 0.
    std::vector<std::complex<double>> fresnel;
    // Amplitudes of the downward wave incoming_j exp(-i kz_j z) and of the upward wave
    // reflected_j exp(+i kz_j z), z on the height axis above; incoming in the ambient is 1.
    std::vector<std::complex<double>> incoming;
    std::vector<std::complex<double>> reflected;
    // Entry j: reflected_(j+1) / incoming_(j+1), built from the substrate upwards; entries above
    // the top interface stay 0.
    std::vector<std::complex<double>> ratio;
    double R;     // |ratio at the top interface|^2
    double qz;    // 1/Angstrom
    double theta; // grazing angle in radians, asin(qz / 2k)
};
