/*
 * Shifts every qz by `shift` in place and maps each R0, Rp and Rm value v to (v + translator) *
 * multiplicator.
 */
#include "gui/views/MeasurementCorrection.h"

void ApplyMeasurementCorrection(CDataSet& set, double shift, double multiplicator,
                                double translator)
{
    for (int i = 0; i < set.qz.Count(); ++i)
        set.qz[i] += shift;
    for (CVector<double>* curve : {&set.R0, &set.Rp, &set.Rm})
        for (int i = 0; i < curve->Count(); ++i)
            (*curve)[i] = ((*curve)[i] + translator) * multiplicator;
}
