#pragma once

#include "engine/model/MaterialConstants.h"
#include "engine/numbers/CString.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/ComplexMatrix4.h"
#include "engine/numbers/NumberTraits.h"

#include <cstddef>
#include <cstdint>

// One layer of the stack in the number type T. In every stack index 0 is the substrate and the
// last index the ambient; `z` is the coordinate of the layer's upper interface (growing towards
// the ambient) and `sigma` the roughness of that interface. Lengths in Angstrom.
template <class T> struct Schicht {
    T z = T(0.0);
    T d = T(0.0);
    // Optical block, laid out as InterpolatedConstants: refractive index 1 - delta + i beta,
    // magnetic parts ddelta and dbeta, the dielectric tensor when `usetensor` is 1 and what that
    // tensor was made from (in double in every instance: only the state's layers use it).
    T delta = T(0.0);
    T beta = T(0.0);
    T ddelta = T(0.0);
    T dbeta = T(0.0);
    int32_t usetensor = 0;
    ComplexMatrix4<T> tensor;
    TensorSource tensorsource;
    T sigma = T(0.0);
    ComplexOf<T> n = ComplexOf<T>(T(1.0), T(0.0)); // written by the Parratt recursion only
    CString layer_db = CString("vacuum");
    double layer_density = 0.0;
    CString layer_material;

    bool operator==(const Schicht&) const = default;

    // The fields a calculation reads from another number type: the geometry, the optical block
    // and the roughness. Every number passes through double, the precision in which the state
    // holds its layers; n, the file name, the density and the material are left as they are.
    template <class U> void CopyCalculationFields(const Schicht<U>& s)
    {
        z = Convert(s.z);
        d = Convert(s.d);
        delta = Convert(s.delta);
        beta = Convert(s.beta);
        ddelta = Convert(s.ddelta);
        dbeta = Convert(s.dbeta);
        usetensor = s.usetensor;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                tensor.e[i][j] =
                    ComplexOf<T>(Convert(real(s.tensor.e[i][j])), Convert(imag(s.tensor.e[i][j])));
        sigma = Convert(s.sigma);
    }

    // The whole layer from another number type, through double as above.
    template <class U> void CopyFrom(const Schicht<U>& s)
    {
        CopyCalculationFields(s);
        tensorsource = s.tensorsource;
        n = ComplexOf<T>(Convert(real(s.n)), Convert(imag(s.n)));
        layer_db = s.layer_db;
        layer_density = s.layer_density;
        layer_material = s.layer_material;
    }

private:
    template <class U> static T Convert(const U& x)
    {
        return NumberTraits<T>::FromDouble(ToDouble<U>(x));
    }
};

// The optical block of a double layer and InterpolatedConstants share one layout, so the
// optical-constant step may copy one into the other as a whole.
static_assert(offsetof(Schicht<double>, beta) - offsetof(Schicht<double>, delta) ==
              offsetof(InterpolatedConstants, beta) - offsetof(InterpolatedConstants, delta));
static_assert(offsetof(Schicht<double>, ddelta) - offsetof(Schicht<double>, delta) ==
              offsetof(InterpolatedConstants, ddelta) - offsetof(InterpolatedConstants, delta));
static_assert(offsetof(Schicht<double>, dbeta) - offsetof(Schicht<double>, delta) ==
              offsetof(InterpolatedConstants, dbeta) - offsetof(InterpolatedConstants, delta));
static_assert(offsetof(Schicht<double>, usetensor) - offsetof(Schicht<double>, delta) ==
              offsetof(InterpolatedConstants, usetensor) - offsetof(InterpolatedConstants, delta));
static_assert(offsetof(Schicht<double>, tensor) - offsetof(Schicht<double>, delta) ==
              offsetof(InterpolatedConstants, tensor) - offsetof(InterpolatedConstants, delta));
static_assert(offsetof(Schicht<double>, tensorsource) - offsetof(Schicht<double>, delta) ==
              offsetof(InterpolatedConstants, tensorsource) -
                  offsetof(InterpolatedConstants, delta));
static_assert(sizeof(InterpolatedConstants) - offsetof(InterpolatedConstants, delta) ==
              offsetof(Schicht<double>, sigma) - offsetof(Schicht<double>, delta));

// Copies interpolated constants into a layer's optical block (field by field; the layout above
// guarantees the two agree).
inline void SetOpticalBlock(Schicht<double>& layer, const InterpolatedConstants& c)
{
    layer.delta = c.delta;
    layer.beta = c.beta;
    layer.ddelta = c.ddelta;
    layer.dbeta = c.dbeta;
    layer.usetensor = c.usetensor;
    layer.tensor = c.tensor;
    layer.tensorsource = c.tensorsource;
}

// A layer's optical block as interpolated constants, the inverse of SetOpticalBlock.
inline InterpolatedConstants OpticalBlock(const Schicht<double>& layer)
{
    return {layer.delta,     layer.beta,   layer.ddelta,      layer.dbeta,
            layer.usetensor, layer.tensor, layer.tensorsource};
}

// One element's share of one layer in element mode. Lengths in Angstrom, density in mol/cm^3.
template <class T> struct ElementLayer {
    T z = T(0.0); // derived: the cumulative thickness, no state-file key
    T el_d = T(0.0);
    T el_sigma = T(0.0);
    T el_density = T(0.0);
    CString element; // filled only by the GUI's formula parser
    bool operator==(const ElementLayer&) const = default;
};

// One chemical element of element mode: its scattering factors at the current energy and one
// ElementLayer per layer of the state, in the state's layer order.
struct ElementLayerSystem {
    CVector<ElementLayer<double>> layers;
    CString element; // also the base name of the element's .cff file
    double el_f1 = 0.0;
    double el_f2 = 0.0;
    double cffheader[4] = {0.0, 0.0, 0.0, 0.0};
    bool operator==(const ElementLayerSystem&) const = default;
};
