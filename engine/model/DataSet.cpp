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
