#pragma once

#include "engine/model/DataSet.h"

// Curves of a data set, as bits of a mask.
enum DataSetCurve : unsigned {
    CurveR0 = 1u,
    CurveRp = 2u,
    CurveRm = 4u,
    CurveA = 8u,
    CurveEng = 16u,
};

// The drivers index curves by the qz point. Curves in `sizedByDriver` are resized by the driver
// when their count differs, so any count is fine; every other curve must be empty or hold at
// least as many points as qz, and the curves in `required` must not be empty either (unless
// there are no points at all).
inline bool CurvesCoverQz(const CDataSet& set, unsigned sizedByDriver, unsigned required)
{
    const int n = set.qz.Count();
    const struct {
        const CVector<double>* curve;
        unsigned bit;
    } curves[] = {{&set.R0, CurveR0},
                  {&set.Rp, CurveRp},
                  {&set.Rm, CurveRm},
                  {&set.A, CurveA},
                  {&set.eng, CurveEng}};
    for (const auto& c : curves) {
        if (c.bit & sizedByDriver)
            continue;
        const int count = c.curve->Count();
        if ((count != 0 || (c.bit & required)) && count < n)
            return false;
    }
    return true;
}
