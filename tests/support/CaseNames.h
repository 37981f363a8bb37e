#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// Names for the cases of parameterised suites, so that a case's test name says what it checks and
// stays the same from build to build. GoogleTest takes letters, digits and '_' only, and stops
// the program at start-up when two cases of a suite get the same name.

// The text as a case name: each run of other characters becomes one '_' (none at either end),
// and a minus sign before a digit is spelt "minus" as a word of its own, so that -1 and 1 give
// different names.
inline std::string CaseName(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool minus = c == '-' && i + 1 < text.size() &&
                           std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (!std::isalnum(c) && !minus) {
            gap = true;
            continue;
        }
        if ((gap || minus) && !name.empty())
            name += '_';
        gap = false;
        if (minus)
            name += "minus";
        else
            name += static_cast<char>(c);
    }
    return name;
}

// The name generator of a table whose rows carry their own name in a field `name`.
struct NameFieldCaseName {
    template <class Param> std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        return CaseName(info.param.name);
    }
};

// The name generator of the suites that run once with each decimal separator.
struct SeparatorCaseName {
    std::string operator()(const ::testing::TestParamInfo<char>& info) const
    {
        if (info.param == ',')
            return "Comma";
        if (info.param == '.')
            return "Point";
        return CaseName(std::string(1, info.param));
    }
};
