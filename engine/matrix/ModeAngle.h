#pragma once

#include "engine/numbers/NumberTraits.h"

#include <cmath>

// The glancing angle as the layer modes use it: raised to 1e-4 rad (zero and negative angles
// too; NaN stays NaN), with cos theta and sin^2 theta. The modes form every e - cos^2 theta as
// (e - 1) + sin^2 theta, so only c itself may round to 1 (float at the floor) without making a
// radicand vanish.
template <class T> struct ModeAngle {
    T c;
    T s2;
    explicit ModeAngle(T theta)
    {
        using std::cos;
        using std::sin;
        if (theta < 0.0001)
            theta = NumberTraits<T>::FromDouble(0.0001);
        c = cos(theta);
        const T s = sin(theta);
        s2 = s * s;
    }
};
