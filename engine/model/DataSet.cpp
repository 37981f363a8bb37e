#include "engine/model/DataSet.h"

#include <initializer_list>

bool CurvesMatchQz(const CDataSet& set)
{
    const int n = set.qz.Count();
    for (const CVector<double>* curve : {&set.A, &set.R0, &set.Rp, &set.Rm, &set.eng}) {
        if (!curve->IsEmpty() && curve->Count() != n)
            return false;
    }
    return true;
}

bool CurvesFitCalculation(const CDataSet& set, unsigned sizedByCalculation, unsigned required)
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
        if (c.bit & sizedByCalculation)
            continue;
        const int count = c.curve->Count();
        if (count != n && (count != 0 || (c.bit & required)))
            return false;
    }
    return true;
}
