#include "engine/model/Polarization.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{

// The four numbers of one ray, in field order: sigma re, sigma im, pi re, pi im.
struct RayValues {
    double sigmare;
    double sigmaim;
    double pire;
    double piim;
};

// References to one ray's fields, for the operations that change it.
struct Ray {
    double& sigmare;
    double& sigmaim;
    double& pire;
    double& piim;
    RayValues Values() const { return {sigmare, sigmaim, pire, piim}; }
};

Ray Ray1(CPolarization& p)
{
    return {p.ray1sigmare, p.ray1sigmaim, p.ray1pire, p.ray1piim};
}
Ray Ray2(CPolarization& p)
{
    return {p.ray2sigmare, p.ray2sigmaim, p.ray2pire, p.ray2piim};
}
RayValues Ray1(const CPolarization& p)
{
    return {p.ray1sigmare, p.ray1sigmaim, p.ray1pire, p.ray1piim};
}
RayValues Ray2(const CPolarization& p)
{
    return {p.ray2sigmare, p.ray2sigmaim, p.ray2pire, p.ray2piim};
}

// 1/sqrt(2), the amplitude of both components of a circular ray.
constexpr double kCircular = 0.7071067811865476;
// How close a ray must come to the circular presets to be named after them.
constexpr double kCircularTolerance = 0.0001;

void SetRay(Ray r, double sigmare, double sigmaim, double pire, double piim)
{
    r.sigmare = sigmare;
    r.sigmaim = sigmaim;
    r.pire = pire;
    r.piim = piim;
}

double Norm2(const RayValues& r)
{
    return r.sigmare * r.sigmare + r.sigmaim * r.sigmaim + r.pire * r.pire + r.piim * r.piim;
}

void Normalize(Ray r)
{
    const double s = Norm2(r.Values());
    // A ray of four zeros has no direction to keep; it stays as it is rather than becoming NaN.
    if (s == 0.0)
        return;
    const double norm = std::sqrt(s);
    r.sigmare /= norm;
    r.sigmaim /= norm;
    r.pire /= norm;
    r.piim /= norm;
}

bool IsPi(const RayValues& r)
{
    return r.sigmare == 0.0 && r.sigmaim == 0.0 && r.pire == 1.0 && r.piim == 0.0;
}

// Fixed point with six decimals, as "%lf" prints it, but always with a '.' whatever the process
// locale. A double's fixed form needs at most 309 integer digits, a sign, the point and six
// decimals, so the buffer always suffices.
void AppendFixed6(std::string& out, double v)
{
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    out.append(buffer, r.ptr);
}

CString Name(const RayValues& r)
{
    if (r.sigmare == 1.0 && r.sigmaim == 0.0 && r.pire == 0.0 && r.piim == 0.0)
        return CString("sigma");
    if (IsPi(r))
        return CString("pi");
    if (r.sigmaim == 0.0 && r.pire == 0.0 &&
        std::fabs(r.sigmare - kCircular) < kCircularTolerance) {
        if (std::fabs(r.piim - kCircular) < kCircularTolerance)
            return CString("left circular");
        if (std::fabs(r.piim + kCircular) < kCircularTolerance)
            return CString("right circular");
    }
    std::string text;
    AppendFixed6(text, r.sigmare);
    text += ' ';
    AppendFixed6(text, r.sigmaim);
    text += ' ';
    AppendFixed6(text, r.pire);
    text += ' ';
    AppendFixed6(text, r.piim);
    return CString(std::string_view(text));
}

// Only the first character counts, with its case: "sigma", "pi", "left circular" and
// "right circular" and their first letters; anything else leaves the ray as it is.
void SetFromName(Ray r, const char* name)
{
    if (name == nullptr)
        return;
    switch (name[0]) {
    case 's':
        SetRay(r, 1.0, 0.0, 0.0, 0.0);
        break;
    case 'p':
        SetRay(r, 0.0, 0.0, 1.0, 0.0);
        break;
    case 'l':
        SetRay(r, 1.0, 0.0, 0.0, 1.0);
        Normalize(r);
        break;
    case 'r':
        SetRay(r, 1.0, 0.0, 0.0, -1.0);
        Normalize(r);
        break;
    default:
        break;
    }
}

} // namespace

double CPolarization::Ray1Norm2() const
{
    return Norm2(Ray1(*this));
}
double CPolarization::Ray2Norm2() const
{
    return Norm2(Ray2(*this));
}
void CPolarization::NormalizeRay1()
{
    Normalize(Ray1(*this));
}
void CPolarization::NormalizeRay2()
{
    Normalize(Ray2(*this));
}
bool CPolarization::IsRay1Pi() const
{
    return IsPi(Ray1(*this));
}
bool CPolarization::IsRay2Pi() const
{
    return IsPi(Ray2(*this));
}
CString CPolarization::Ray1Name() const
{
    return Name(Ray1(*this));
}
CString CPolarization::Ray2Name() const
{
    return Name(Ray2(*this));
}
void CPolarization::SetRay1FromName(const char* name)
{
    SetFromName(Ray1(*this), name);
}
void CPolarization::SetRay2FromName(const char* name)
{
    SetFromName(Ray2(*this), name);
}

void CPolarization::SetFromPiRatio(double p)
{
    // Ray 1 gets the pi amplitude +i p, ray 2 -i p, both with the sigma amplitude 1 - p.
    SetRay(Ray1(*this), 1.0 - p, 0.0, 0.0, p);
    SetRay(Ray2(*this), 1.0 - p, 0.0, 0.0, -p);
    NormalizeRay1();
    NormalizeRay2();
}
