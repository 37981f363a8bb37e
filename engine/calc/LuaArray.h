#pragma once

#include "engine/model/StateHandler.h"

#include <string>

struct lua_State;
class CScript;

// Which list and which field the elements of a script array are. The tensor kinds address the
// elements (row, column) = xx, xy, xz, yx, yy, yz, zx, zy, zz of a layer's dielectric tensor;
// kind 24 has no target.
enum ArrayKind : int {
    ArrayDelta = 0,
    ArrayBeta = 1,
    ArraySigma = 2,
    ArrayThickness = 3,
    ArrayDeltaM = 4,
    ArrayBetaM = 5,
    ArraySolutionQz = 6,
    ArraySolutionR = 7,
    ArraySolutionRp = 8,
    ArraySolutionRm = 9,
    ArraySolutionEnergy = 10,
    ArrayGaussDelta = 11,
    ArrayGaussBeta = 12,
    ArrayGaussVariance = 13,
    ArrayGaussZ = 14,
    ArrayTensorRealFirst = 15, // exx_r .. ezz_r: 15 to 23
    ArrayNoTarget = 24,
    ArrayTensorImagFirst = 25, // exx_i .. ezz_i: 25 to 33
    ArrayParameter = 34,
    ArrayF1 = 35,
    ArrayF2 = 36,
    ArrayKindCount = 37,
};

// The script's array value: a full userdata with the metatable "LuaBook.array".
struct LuaArray {
    int bound; // highest valid index as declared; -1: the solution's qz count - 1 at each access
    int kind;  // an ArrayKind
};

// The chunk that declares the 36 arrays over the state, one line per kind in rising order
// ("delta = array.new(2, 0);\n" for three layers). Numbers in the C locale.
std::string ArrayDeclarationText(const CStateHandler& state);

// The address of element i of an array of this script, or nullptr when i is no index of the
// array's target list (bounds from the declared bound and the list's present size). Tensor kinds
// set `usetensor` of layer i first.
double* ArrayElementAddress(CScript& script, const LuaArray& array, long long i);

// Registers the metatable "LuaBook.array" and the library "array" (new, set, get, size), with
// a[i] reading and a[i] = v writing through get and set. Runs inside a protected call.
void OpenArrayLibrary(lua_State* lua);
