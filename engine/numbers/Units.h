#pragma once

// Photon units: energies in eV, wavelengths in Angstrom, wave numbers in 1/Angstrom.
// hc = 12398.326 eV Angstrom; 2 pi enters as the double 6.283185307179586.
constexpr double kHc = 12398.326;
constexpr double kTwoPi = 6.283185307179586;

double EnergyToWavelength(double energy);
double WavelengthToEnergyValue(double lambda);
double WavelengthToEnergy(const double* lambda);
double WaveNumber(const double* lambda);
// k = 2 pi / (hc / E): two divisions in this order, as post-processing expects.
double WaveNumberFromEnergy(double energy);
