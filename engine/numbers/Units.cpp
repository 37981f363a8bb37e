/*
 * Converts photon energies, wavelengths and wave numbers into one another through hc and 2 pi.
 */
#include "engine/numbers/Units.h"

double EnergyToWavelength(double energy)
{
    return kHc / energy;
}
double WavelengthToEnergyValue(double lambda)
{
    return kHc / lambda;
}
double WavelengthToEnergy(const double* lambda)
{
    return kHc / *lambda;
}
double WaveNumber(const double* lambda)
{
    return kTwoPi / *lambda;
}
double WaveNumberFromEnergy(double energy)
{
    // An energy of 0 gives an infinite wavelength and so k = 0.
    return kTwoPi / (kHc / energy);
}
