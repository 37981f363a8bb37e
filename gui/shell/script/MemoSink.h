#pragma once
// A memo of the window (the script window's) as the script hook's debug window.

#include "gui/shell/toolkit/StdCtrls.h"

#include "engine/calc/Script.h"

#include <string>
#include <string_view>

class MemoSink : public ScriptDebugSink
{
public:
    // A null memo drops every line.
    explicit MemoSink(tk::TMemo* memo) : m_memo(memo) {}
    void AddLine(std::string_view line) override
    {
        if (m_memo)
            m_memo->Lines()->Add(std::string(line));
    }

private:
    tk::TMemo* m_memo;
};
