#pragma once
// The process's numeric locale set to German (decimal comma) while the guard lives, as a GUI
// process in such a locale has it. scripts/setup.sh installs de_DE.UTF-8; Active() says whether
// it could be set (a test asserts it rather than skipping).

#include <clocale>
#include <string>

namespace testsupport
{

class CommaDecimalLocale
{
public:
    CommaDecimalLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr))
    {
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                  std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
    }
    ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

} // namespace testsupport
