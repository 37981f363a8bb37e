#pragma once

#include "engine/numbers/CString.h"

// The two incoming beams: for each ray the complex sigma and pi amplitudes. The default is ray 1
// pure sigma and ray 2 pure pi.
struct CPolarization {
    double ray1sigmare = 1.0;
    double ray1sigmaim = 0.0;
    double ray1pire = 0.0;
    double ray1piim = 0.0;
    double ray2sigmare = 0.0;
    double ray2sigmaim = 0.0;
    double ray2pire = 1.0;
    double ray2piim = 0.0;

    double Ray1Norm2() const;
    double Ray2Norm2() const;
    void NormalizeRay1();
    void NormalizeRay2();
    bool IsRay1Pi() const;
    bool IsRay2Pi() const;
    CString Ray1Name() const;
    CString Ray2Name() const;
    void SetRay1FromName(const char* name);
    void SetRay2FromName(const char* name);
    // Legacy key "pipolratio": ray 1 (1-p, 0, 0, p), ray 2 (1-p, 0, 0, -p), both normalised.
    void SetFromPiRatio(double p);

    bool operator==(const CPolarization&) const = default;
};
