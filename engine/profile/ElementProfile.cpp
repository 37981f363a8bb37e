/*
 * Cumulates each element system's layer heights from their thicknesses and instantiates the
 * element-profile templates: thickness and profile for each number type, density only for double
 * and long double.
 */
#include "engine/profile/ElementProfileImpl.h"

void CumulateElementLayerDepths(CVector<ElementLayerSystem>* systems)
{
    for (ElementLayerSystem& system : *systems) {
        CVector<ElementLayer<double>>& layers = system.layers;
        // Layer 0's z anchors the stack, e.g. z0 = 0 with el_d 10 and 5 gives z1 = 10 and z2 = 15.
        for (int i = 1; i < layers.Count(); ++i)
            layers[i].z = layers[i - 1].z + layers[i].el_d;
    }
}

template double ElementDensityAt<double>(const ElementLayerSystem&, const double&);
template long double ElementDensityAt<long double>(const ElementLayerSystem&, const long double&);

#define OMBRIX_ELEMENTPROFILE_INSTANTIATE(T)                                                       \
    template std::optional<T> ElementStackThickness<T>(const CVector<ElementLayerSystem>&);        \
    template bool BuildElementProfile<T>(CStateHandler*, CVector<Schicht<T>>*);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_ELEMENTPROFILE_INSTANTIATE)
#undef OMBRIX_ELEMENTPROFILE_INSTANTIATE
