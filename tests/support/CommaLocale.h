#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>

// The comma-decimal locale the number-format tests run under. scripts/setup.sh makes it; a
// machine without it fails these tests instead of skipping them.
inline constexpr const char* kCommaLocaleName = "de_DE.UTF-8";

// Switches the whole process (the C library's locale and the C++ global locale) to the
// comma-decimal locale and back to "C" when it goes. Throws when the locale is missing or does
// not write a decimal comma, so a test can never pass without having run under it.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        try {
            std::locale::global(std::locale(kCommaLocaleName)); // sets the C library's too
        } catch (const std::runtime_error&) {
            throw std::runtime_error(std::string("locale ") + kCommaLocaleName +
                                     " is not installed; run scripts/setup.sh");
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        if (std::string(probe) != "0,5") {
            Restore();
            throw std::runtime_error(std::string("locale ") + kCommaLocaleName +
                                     " does not write a decimal comma");
        }
    }
    ~CommaDecimalLocale() { Restore(); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

private:
    static void Restore()
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
};

// A fixture whose tests run entirely under the comma-decimal process locale.
class CommaDecimalLocaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        try {
            locale_ = std::make_unique<CommaDecimalLocale>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    void TearDown() override { locale_.reset(); }

private:
    std::unique_ptr<CommaDecimalLocale> locale_;
};
