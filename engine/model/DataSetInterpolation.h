#pragma once

#include "engine/model/DataSet.h"

// The seven doubles InterpolateDataSetAtQz returns: two reserved fields, qz, a reserved field,
// R0, Rp, Rm. Reserved fields are 0, and so is every curve the data set leaves empty.
struct DataSetPoint {
    double reserved0 = 0.0;
    double reserved1 = 0.0;
    double qz = 0.0;
    double reserved2 = 0.0;
    double R0 = 0.0;
    double Rp = 0.0;
    double Rm = 0.0;
};

// Linear interpolation of R0, Rp and Rm at qz, searching from `start` in the rising values q
// (count: the data set's qz count).
DataSetPoint InterpolateDataSetAtQz(const CDataSet& set, double qz, unsigned start,
                                    const double* q);
