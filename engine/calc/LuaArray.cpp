#include "engine/calc/LuaArray.h"

#include "engine/calc/Script.h"

#include <lua.hpp>

#include <charconv>
#include <complex>

namespace
{

const char* const kArrayMetatable = "LuaBook.array";

// Global name of the array of each kind; kind 24 declares none.
const char* const kArrayNames[ArrayKindCount] = {
    "delta",
    "beta",
    "sigma",
    "thickness",
    "deltam",
    "betam",
    "solution_qz",
    "solution_R",
    "solution_Rp",
    "solution_Rm",
    "solution_energy",
    "gauss_delta",
    "gauss_beta",
    "gauss_variance",
    "gauss_z",
    "exx_r",
    "exy_r",
    "exz_r",
    "eyx_r",
    "eyy_r",
    "eyz_r",
    "ezx_r",
    "ezy_r",
    "ezz_r",
    nullptr,
    "exx_i",
    "exy_i",
    "exz_i",
    "eyx_i",
    "eyy_i",
    "eyz_i",
    "ezx_i",
    "ezy_i",
    "ezz_i",
    "par",
    "f1",
    "f2",
};

bool IsSolutionKind(int kind)
{
    return kind >= ArraySolutionQz && kind <= ArraySolutionEnergy;
}

bool IsTensorKind(int kind)
{
    return (kind >= ArrayTensorRealFirst && kind < ArrayNoTarget) ||
           (kind >= ArrayTensorImagFirst && kind < ArrayParameter);
}

int DeclaredBound(const CStateHandler& state, int kind)
{
    if (IsSolutionKind(kind))
        return -1;
    if (kind >= ArrayGaussDelta && kind <= ArrayGaussZ)
        return state.gaussfunctions.Count() - 1;
    if (kind == ArrayParameter)
        return state.scriptparameters.Count() - 1;
    if (kind == ArrayF1 || kind == ArrayF2)
        return state.elementsystems.Count() - 1;
    return state.layers.Count() - 1;
}

// Element i of a curve of the solution, when the curve holds it.
double* CurveElement(CVector<double>& curve, long long i)
{
    return i < curve.Count() ? &curve[int(i)] : nullptr;
}

// Real (part 0) or imaginary (part 1) part of tensor element `element` (0..8, row by row over
// x, y, z) of layer i. std::complex<double> is laid out as double[2].
double* TensorElement(Schicht<double>& layer, int element, int part)
{
    layer.usetensor = 1;
    std::complex<double>& c = layer.tensor.e[element / 3][element % 3];
    return &reinterpret_cast<double(&)[2]>(c)[part];
}

// Argument 1 as an array; the interpreter's type error for anything else.
LuaArray* CheckArray(lua_State* L)
{
    return static_cast<LuaArray*>(luaL_checkudata(L, 1, kArrayMetatable));
}

// Arguments 1 (array) and 2 (index) to an element address, or the argument error
// "index out of range". Nothing with a destructor is alive here when the error is raised.
double* CheckedElementAddress(lua_State* L)
{
    LuaArray* array = CheckArray(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    CScript* script = ScriptOfInterpreter(L);
    double* element = script ? ArrayElementAddress(*script, *array, i) : nullptr;
    if (!element)
        luaL_argerror(L, 2, "index out of range");
    return element;
}

int ArrayNew(lua_State* L)
{
    const lua_Integer n = luaL_checkinteger(L, 1);
    const lua_Integer kind = luaL_checkinteger(L, 2);
    auto* array = static_cast<LuaArray*>(lua_newuserdata(L, sizeof(LuaArray)));
    array->bound = int(n);
    array->kind = int(kind);
    luaL_getmetatable(L, kArrayMetatable);
    lua_setmetatable(L, -2);
    return 1;
}

int ArraySet(lua_State* L)
{
    const lua_Number value = luaL_checknumber(L, 3);
    *CheckedElementAddress(L) = value;
    // A tensor the script wrote stands in the calculation, whatever the layer's constants say.
    const LuaArray* array = CheckArray(L);
    CScript* script = ScriptOfInterpreter(L);
    if (IsTensorKind(array->kind) && script && script->state)
        script->state->layers[int(lua_tointeger(L, 2))].tensorsource.kind = TensorSource::Script;
    return 0;
}

int ArrayGet(lua_State* L)
{
    lua_pushnumber(L, *CheckedElementAddress(L));
    return 1;
}

int ArraySize(lua_State* L)
{
    lua_pushnumber(L, CheckArray(L)->bound);
    return 1;
}

const luaL_Reg kArrayFunctions[] = {
    {"new", ArrayNew},   {"set", ArraySet},  {"get", ArrayGet},
    {"size", ArraySize}, {nullptr, nullptr},
};

} // namespace

std::string ArrayDeclarationText(const CStateHandler& state)
{
    std::string text;
    for (int kind = 0; kind < ArrayKindCount; ++kind) {
        if (!kArrayNames[kind])
            continue;
        char number[16];
        const auto end =
            std::to_chars(number, number + sizeof number, DeclaredBound(state, kind)).ptr;
        text += kArrayNames[kind];
        text += " = array.new(";
        text.append(number, end);
        text += ", ";
        const auto kindEnd = std::to_chars(number, number + sizeof number, kind).ptr;
        text.append(number, kindEnd);
        text += ");\n";
    }
    return text;
}

double* ArrayElementAddress(CScript& script, const LuaArray& array, long long i)
{
    CDataSet& solution = script.solution;
    long long bound = array.bound;
    if (bound == -1)
        bound = (long long)solution.qz.Count() - 1;
    if (i < 0 || i > bound || !script.state)
        return nullptr;

    // The declared bound was taken at set-up; the lists may have shrunk since, so every index is
    // also tested against the list it addresses now.
    CStateHandler& state = *script.state;
    const int kind = array.kind;
    if ((kind >= ArrayDelta && kind <= ArrayBetaM) || IsTensorKind(kind)) {
        if (i >= state.layers.Count())
            return nullptr;
        Schicht<double>& layer = state.layers[int(i)];
        switch (kind) {
        case ArrayDelta:
            return &layer.delta;
        case ArrayBeta:
            return &layer.beta;
        case ArraySigma:
            return &layer.sigma;
        case ArrayThickness:
            return &layer.d;
        case ArrayDeltaM:
            return &layer.ddelta;
        case ArrayBetaM:
            return &layer.dbeta;
        default:
            break;
        }
        if (kind < ArrayNoTarget)
            return TensorElement(layer, kind - ArrayTensorRealFirst, 0);
        return TensorElement(layer, kind - ArrayTensorImagFirst, 1);
    }
    switch (kind) {
    case ArraySolutionQz:
        return CurveElement(solution.qz, i);
    case ArraySolutionR:
        return CurveElement(solution.R0, i);
    case ArraySolutionRp:
        return CurveElement(solution.Rp, i);
    case ArraySolutionRm:
        return CurveElement(solution.Rm, i);
    case ArraySolutionEnergy:
        return CurveElement(solution.eng, i);
    case ArrayGaussDelta:
    case ArrayGaussBeta:
    case ArrayGaussVariance:
    case ArrayGaussZ: {
        if (i >= state.gaussfunctions.Count())
            return nullptr;
        CGaussFunc& gauss = state.gaussfunctions[int(i)];
        if (kind == ArrayGaussDelta)
            return &gauss.delta;
        if (kind == ArrayGaussBeta)
            return &gauss.beta;
        if (kind == ArrayGaussVariance)
            return &gauss.variance;
        return &gauss.z;
    }
    case ArrayParameter:
        return CurveElement(state.scriptparameters, i);
    case ArrayF1:
    case ArrayF2:
        if (i >= state.elementsystems.Count())
            return nullptr;
        return kind == ArrayF1 ? &state.elementsystems[int(i)].el_f1
                               : &state.elementsystems[int(i)].el_f2;
    default:
        return nullptr; // kind 24 and kinds outside 0..36 have no target
    }
}

void OpenArrayLibrary(lua_State* L)
{
    luaL_newmetatable(L, kArrayMetatable);
    luaL_openlib(L, "array", kArrayFunctions, 0);
    // The metatable makes a[i] read through array.get and a[i] = v write through array.set.
    lua_pushcfunction(L, ArrayGet);
    lua_setfield(L, -3, "__index");
    lua_pushcfunction(L, ArraySet);
    lua_setfield(L, -3, "__newindex");
    lua_pop(L, 2);
}
