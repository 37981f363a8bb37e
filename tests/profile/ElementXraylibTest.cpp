#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"
#include "engine/profile/ElementProfile.h"
#include "tests/numbers/NumberTypes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Element mode against xraylib, the field's independent library of X-ray scattering factors.
// The .cff tables are written from xraylib's anomalous scattering factors (f1 = Z + f', f2 =
// -f'': xraylib's Fii carries the opposite sign), and an Fe2O3 film is given as element layers of
// iron and oxygen at the molar densities of the compound.

namespace
{

constexpr double kFe2O3Density = 5.24; // g/cm^3

class ElementModeReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteTable("Fe", 26);
        WriteTable("O", 8);
    }

    // f1 and f2 every 100 eV from 900 to 10500 eV.
    void WriteTable(const char* name, int z) const
    {
        std::ofstream out(folder / (std::string(name) + ".cff"));
        out << "# " << name << " from xraylib\n# E f1 f2\n# " << z << " 0 0 0\n";
        out.precision(17);
        for (int e = 900; e <= 10500; e += 100) {
            const double kev = e / 1000.0;
            out << e << " " << z + Fi(z, kev, nullptr) << " " << -Fii(z, kev, nullptr) << "\n";
        }
    }

    // Substrate and ambient without the element, a 100 Angstrom film of molar density rho.
    ElementLayerSystem Film(const char* name, double rho) const
    {
        ElementLayerSystem system;
        system.element = CString((folder / name).string());
        for (double d : {0.0, 100.0, 0.0}) {
            ElementLayer<double> layer;
            layer.el_d = d;
            layer.el_density = d > 0.0 ? rho : 0.0;
            system.layers.Add(layer);
        }
        return system;
    }

    TempFolder temp{"ombrix-xrl"};
    const std::filesystem::path folder = temp.path();
};

TEST_F(ElementModeReference, Fe2O3FilmAgreesWithXraylib)
{
    const double molar = 2.0 * AtomicWeight(26, nullptr) + 3.0 * AtomicWeight(8, nullptr);
    CStateHandler state;
    state.mode = 1;
    state.elementsystems.Add(Film("Fe", 2.0 * kFe2O3Density / molar));
    state.elementsystems.Add(Film("O", 3.0 * kFe2O3Density / molar));
    ASSERT_TRUE(LoadOpticalConstantsForLayers(state));
    for (double energy : {1000.0, 2000.0, 4000.0, 6500.0, 8000.0, 10000.0}) {
        state.lambda = EnergyToWavelength(energy);
        ASSERT_TRUE(SetOpticalConstantsAtEnergy(state)) << energy;
        const double kev = energy / 1000.0;
        const double delta = 1.0 - Refractive_Index_Re("Fe2O3", kev, kFe2O3Density, nullptr);
        // Photoabsorption alone: f2 does not count Rayleigh and Compton scattering, which
        // xraylib's Refractive_Index_Im includes. beta = mu lambda / (4 pi), lambda in cm.
        const double mu = CS_Photo_CP("Fe2O3", kev, nullptr) * kFe2O3Density;
        const double beta = mu * state.lambda * 1e-8 / (4.0 * M_PI);
        auto check = [&](auto zero) {
            using T = decltype(zero);
            CVector<Schicht<T>> slices;
            ASSERT_TRUE(BuildElementProfile<T>(&state, &slices));
            ASSERT_EQ(slices.Count(), 160);
            const Schicht<T>& film = slices[80]; // z = 50, the middle of the film
            EXPECT_NEAR(ToDouble(film.delta), delta, 1e-3 * delta)
                << NumberTraits<T>::kName << " " << energy;
            EXPECT_NEAR(ToDouble(film.beta), beta, 0.05 * beta)
                << NumberTraits<T>::kName << " " << energy;
            EXPECT_EQ(ToDouble(slices[10].delta), 0.0); // below the film: no element
        };
        check(0.0f);
        check(0.0);
        check(0.0L);
        check(MpReal(0.0));
    }
}

} // namespace
