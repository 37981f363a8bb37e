/*
 * Checks the conversions between photon energy and wavelength, whose product is the constant
 * 12398.326, and the wave number, which is 2 pi at a wavelength of 1.
 */
#include "engine/numbers/Units.h"

#include <gtest/gtest.h>

TEST(Units, Conversions)
{
    EXPECT_EQ(EnergyToWavelength(12398.326), 1.0);
    const double one = 1.0;
    EXPECT_EQ(WaveNumber(&one), 6.283185307179586);
    const double lambda = 1.54056;
    EXPECT_EQ(WavelengthToEnergy(&lambda), 12398.326 / 1.54056);
    EXPECT_EQ(WavelengthToEnergyValue(2.0), 12398.326 / 2.0);
    const double wl = EnergyToWavelength(705.0);
    EXPECT_DOUBLE_EQ(WaveNumberFromEnergy(705.0), WaveNumber(&wl));
    EXPECT_NEAR(EnergyToWavelength(500.0), 24.796652, 1e-9);
}
