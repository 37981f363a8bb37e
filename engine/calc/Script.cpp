// Placeholder until the Lua binding lands: runs nothing and reports success.
#include "engine/calc/Script.h"

CScript::CScript(CStateHandler* s, int m, const ScriptFunctionSet* f)
    : state(s), mode(m), functions(f)
{
}

CScript::~CScript() = default;

int CScript::SetupScript(ScriptDebugSink* sink, void* c)
{
    debugwindow = sink;
    chart = c;
    return 1;
}

int CScript::RunScriptStart() { return 1; }
