#include "engine/numbers/CLocale.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The engine's one C locale object, under a process whose locale writes decimal commas.
class CLocaleUnderCommaLocale : public CommaDecimalLocaleTest
{
};

TEST_F(CLocaleUnderCommaLocale, ReadsAndWritesTheDecimalPoint)
{
    ASSERT_NE(CLocale(), locale_t(0));
    EXPECT_EQ(CLocale(), CLocale()); // made once
    char* end = nullptr;
    EXPECT_EQ(strtod_l("0.5 x", &end, CLocale()), 0.5);
    EXPECT_EQ(std::string(end), " x");
    EXPECT_EQ(std::strtod("0.5", &end), 0.0); // the process locale stops at the point
}

TEST_F(CLocaleUnderCommaLocale, ScopeSwitchesTheThreadAndRestoresIt)
{
    char text[16];
    {
        const CLocaleScope c;
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        EXPECT_EQ(std::string(text), "0.5");
        {
            const CLocaleScope nested;
            std::snprintf(text, sizeof text, "%.2f", 0.25);
            EXPECT_EQ(std::string(text), "0.25");
        }
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        EXPECT_EQ(std::string(text), "1.5");
    }
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_EQ(std::string(text), "0,5");
}
