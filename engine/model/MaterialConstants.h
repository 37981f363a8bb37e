#pragma once

#include "engine/numbers/CString.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/ComplexMatrix4.h"

#include <cstdint>

// One line of a .db table (E, delta, beta) or of a .m table (E, ddelta, dbeta). Energies in eV.
struct CDeltaBetaEntry {
    double E = 0.0;
    double delta = 0.0;
    double beta = 0.0;
    bool operator==(const CDeltaBetaEntry&) const = default;
};

// One line of a .cff table: atomic scattering factors at E (eV).
struct CffEntry {
    double E = 0.0;
    double f1 = 0.0;
    double f2 = 0.0;
    bool operator==(const CffEntry&) const = default;
};

// One line of a .e table: the dielectric tensor at E in the upper-left 3x3 block (x, y, z).
struct CEpsilonEntry {
    double E = 0.0;
    ComplexMatrix4<double> tensor;
    bool operator==(const CEpsilonEntry&) const = default;
};

// What a layer's dielectric tensor was made from. A script or a fit variable may change a layer's
// constants after its tensor was built; the calculation compares them with this record and builds
// the tensor again when they differ (RefreshMagnetoOpticTensors), while a tensor of a .e table or
// one the script wrote itself stands. A tensor of unknown origin (a layer made in code whose
// tensor nobody built) is left as it is.
struct TensorSource {
    enum Kind : int32_t {
        Unknown = 0,
        Constants = 1, // MagnetoOpticTensor from the values below
        Table = 2,     // interpolated from a .e table
        Script = 3,    // elements written by the script before calculation
    };
    int32_t kind = Unknown;
    int32_t magnetizationmode = 0;
    double delta = 0.0;
    double beta = 0.0;
    double ddelta = 0.0;
    double dbeta = 0.0;
    double maggamma = 0.0; // degrees
    double magphi = 0.0;   // degrees
    bool operator==(const TensorSource&) const = default;
};

// The optical constants of one material (or the scattering factors of one element, in delta and
// beta) at one energy. Its fields have the names, order and types of a layer's optical block, so
// the optical-constant step copies it into a Schicht<double> one for one.
struct InterpolatedConstants {
    double delta = 0.0;
    double beta = 0.0;
    double ddelta = 0.0;
    double dbeta = 0.0;
    int32_t usetensor = 0;
    ComplexMatrix4<double> tensor;
    TensorSource tensorsource;
    bool operator==(const InterpolatedConstants&) const = default;
};

// The cached optical-constant tables of one material (kind 0: .db, .m, .e) or one chemical
// element (kind 1: .cff). Field order is fixed: the record travels inside the state.
struct CMaterialConstants {
    CString name;
    CVector<CDeltaBetaEntry> db;
    CVector<CDeltaBetaEntry> m;
    CVector<CEpsilonEntry> e;
    CVector<CffEntry> cff;
    double cffheader[4] = {-1.0, -1.0, -1.0, -1.0};
    int32_t kind = 0;
    // The first three are reserved; the fourth is the upper index of the .cff interval that the
    // last element interpolation used (where the next search starts).
    int32_t searchposition[4] = {0, 0, 0, 0};

    CMaterialConstants() = default;
    explicit CMaterialConstants(int kindOfRecord) : kind(kindOfRecord) {}
    bool operator==(const CMaterialConstants&) const = default;
};
