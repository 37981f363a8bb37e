#include "engine/calc/Parratt.h"
#include "engine/model/Polarization.h"
#include "tests/calc/WideReference.h"

#include <gtest/gtest.h>

#include <vector>

// The 200-bit path must carry its 60 digits through the recursion: Parratt in MpReal against
// closed forms evaluated in 200 bits agrees to 1e-40, far below anything a rounding to double
// anywhere in the chain (a complex product, an exponential, a square root) would leave.

namespace
{

constexpr double kWideTolerance = 1e-40;

struct WideCase {
    const char* name;
    std::vector<ReferenceLayer> stack; // substrate first, ambient last
    bool p;                            // pi light, else sigma
};

// Parratt's three routines in MpReal at the angle theta, with a pure sigma or pure pi ray 1.
MpReal ParrattWide(const std::vector<ReferenceLayer>& stack, const MpReal& k, const MpReal& theta,
                   bool p)
{
    CVector<Schicht<MpReal>> layers;
    for (const ReferenceLayer& reference : stack) {
        Schicht<MpReal> layer;
        layer.delta = 1.0 - reference.n.re;
        layer.beta = reference.n.im;
        layer.d = reference.d;
        layer.sigma = reference.sigma;
        layers.Add(layer);
    }
    CPolarization polarization;
    polarization.ray1sigmare = p ? 0.0 : 1.0;
    polarization.ray1pire = p ? 1.0 : 0.0;
    std::vector<MpComplex> kz, rp, rs;
    ParrattWaveVectors(&layers, k, theta, MpReal(0.0), &kz);
    ParrattInterfaces(&layers, &kz, &rp, &rs);
    return ParrattRecursion(&layers, &kz, &rp, &rs, &polarization, 1);
}

TEST(ParrattWide, AgreesWithClosedFormsTo1em40)
{
    // Constants and lengths are doubles and enter exactly; the angle is formed in 200 bits.
    const WideCase cases[] = {
        {"Fresnel s", {PlainLayer(0.0, 1e-5, 2e-7), PlainLayer(0.0, 0.0, 0.0)}, false},
        {"Fresnel p", {PlainLayer(0.0, 1e-5, 2e-7), PlainLayer(0.0, 0.0, 0.0)}, true},
        {"Airy film s",
         {PlainLayer(0.0, 7e-6, 1e-7), PlainLayer(120.0, 1.5e-5, 5e-7), PlainLayer(0.0, 0.0, 0.0)},
         false},
        {"Airy film p",
         {PlainLayer(0.0, 7e-6, 1e-7), PlainLayer(120.0, 1.5e-5, 5e-7), PlainLayer(0.0, 0.0, 0.0)},
         true},
        {"rough film s",
         {PlainLayer(0.0, 7e-6, 1e-7, 3.5), PlainLayer(120.0, 1.5e-5, 5e-7, 6.0),
          PlainLayer(0.0, 0.0, 0.0)},
         false},
    };
    const MpReal k = 2.0 * MpReal(3.141592653589793) / MpReal(1.54);
    for (const WideCase& c : cases) {
        // Below the critical angle, near it, and well above it.
        for (double x : {0.002, 0.0045, 0.011, 0.03}) {
            const MpReal theta = asin(MpReal(x));
            const MpReal computed = ParrattWide(c.stack, k, theta, c.p);
            const MpReal reference = TransferMatrixReflectivity(c.stack, k, sin(theta), c.p);
            const MpReal relative = abs(computed - reference) / reference;
            EXPECT_TRUE(relative < kWideTolerance)
                << c.name << " at sin(theta) " << x << ": relative difference "
                << relative.ToDouble() << ", R " << reference.ToDouble();
        }
    }
}

} // namespace
