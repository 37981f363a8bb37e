/*
 * Implements the toolkit's run-time services on top of the C and C++ libraries: number parsing and
 * formatting in a process-wide decimal separator, path splitting on '/', a command line read once
 * on demand, and a tick count. Parsing rewrites the user's text into C-locale form and hands it to
 * strtod_l with a private C locale, so the process locale never changes a result. Formatting
 * rounds with std::to_chars and then rebuilds the text around the separator. The command line is
 * cached in file-level state on first use; SetCommandLineForTesting can fill that state first.
 */
#include "gui/shell/toolkit/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <unistd.h>

namespace tk
{

namespace
{

// Atomic, so one thread can read the separator while another sets it.
std::atomic<char> gDecimalSeparator{'.'};

// Once true, CommandLine never reads /proc again, even if the list it got is empty.
bool gCommandLineSet = false;
std::vector<std::string> gCommandLine;

// One C locale object for the number conversions, whatever the process or thread locale says.
locale_t CLocale()
{
    // Made on the first call as a function-local static and kept for the life of the process.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::string Trimmed(const std::string& text)
{
    // Only spaces are trimmed; a tab or line feed stays and makes the parse fail. "  12 " gives
    // "12".
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

const std::vector<std::string>& CommandLine()
{
    if (!gCommandLineSet) {
        gCommandLineSet = true;
        // The file holds each argument followed by a NUL, so splitting on '\0' gives argv; if it
        // cannot be opened the list stays empty.
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string argument;
        while (std::getline(in, argument, '\0'))
            gCommandLine.push_back(argument);
    }
    return gCommandLine;
}

std::string NonFinite(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

std::string ExponentText(int exponent, int digits, bool alwaysSign)
{
    std::string text;
    if (exponent < 0)
        text += '-';
    else if (alwaysSign)
        text += '+';
    // Pads to at least `digits` digits: exponent 5 with digits 2 and alwaysSign gives "+05"; with
    // digits 0 it gives "+5".
    std::string number = std::to_string(std::abs(exponent));
    if (static_cast<int>(number.size()) < digits)
        number.insert(0, digits - number.size(), '0');
    return text + number;
}

// Rounds |value| to `precision` significant digits: the digits without point and the decimal
// exponent of the first one, as printf's %e rounds (to nearest, ties to even on the binary value).
void RoundedDigits(double value, int precision, std::string& digits, int& exponent)
{
    char buffer[64];
    // With precision - 1 decimals, scientific form has exactly `precision` significant digits:
    // 1234.5 with precision 3 gives "1.23e+03", so digits "123" and exponent 3.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, precision - 1);
    std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    exponent = std::atoi(text.c_str() + e + 1);
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
}

std::string DropTrailingZeros(std::string digits)
{
    // Keeps at least one digit, so "000" becomes "0".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return digits;
}

} // namespace

char DecimalSeparator()
{
    return gDecimalSeparator.load();
}
void SetDecimalSeparator(char separator)
{
    gDecimalSeparator.store(separator);
}

char DecimalSeparatorOfProcessLocale()
{
    // Only a one-character decimal point is used; a missing or longer one falls back to '.'.
    const lconv* conv = std::localeconv();
    if (conv && conv->decimal_point && conv->decimal_point[0] && !conv->decimal_point[1])
        return conv->decimal_point[0];
    return '.';
}

bool TryStrToFloat(const std::string& text, double& value)
{
    return TryStrToFloat(text, value, DecimalSeparator());
}

bool TryStrToFloat(const std::string& text, double& value, char separator)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    // Copies the text in C-locale form: the separator becomes '.', and digits, signs and exponent
    // letters pass. A '.' is refused when the separator is ',', so "1.5" fails there.
    std::string c;
    bool digit = false;
    for (char ch : t) {
        if (ch >= '0' && ch <= '9') {
            digit = true;
            c += ch;
        } else if (ch == separator) {
            c += '.';
        } else if (ch == '+' || ch == '-' || ch == 'e' || ch == 'E') {
            c += ch;
        } else {
            return false; // also keeps out "inf", "nan" and hexadecimal forms
        }
    }
    // A text of only signs, separators or exponent letters, such as "e" or "-.", is refused here.
    if (!digit)
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = strtod_l(c.c_str(), &end, CLocale());
    // strtod_l stops at the first character it cannot use, so anything left over, as in "1e" or
    // "1+2", fails the whole text.
    if (end != c.c_str() + c.size())
        return false;
    // An overflowing text such as "1e999" parses to infinity and is refused.
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(const std::string& text)
{
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

bool TryStrToInt(const std::string& text, int& value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    // One leading sign at most; the rest must be digits, so "1e3" and "--5" fail.
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i == t.size())
        return false;
    for (std::size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9')
            return false;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    // strtoll reports ERANGE for digit runs beyond long long; those and values outside int are
    // refused.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

int StrToInt(const std::string& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

std::string IntToStr(long long value)
{
    return std::to_string(value);
}

std::string FloatToStr(double value)
{
    return FloatToStrF(value, ffGeneral, 15, 0);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    const char separator = DecimalSeparator();
    // Zero, negative zero included, is written without a sign.
    const std::string sign = std::signbit(value) && value != 0 ? "-" : "";

    if (format == ffFixed) {
        // Large enough for the largest double in fixed form: 309 integer digits, a sign, a
        // separator and up to 18 decimals.
        char buffer[400];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
        std::string text(buffer, result.ptr);
        for (char& ch : text)
            if (ch == '.')
                ch = separator;
        // -0.004 with 2 digits comes out as "-0.00" and loses its sign to give "0.00"; -0.5 with 0
        // digits rounds to "-0" and becomes "0".
        if (text == "-0" || text.rfind("-0.", 0) == 0) {
            // A value that rounds to zero is written without a sign.
            bool allZero = true;
            for (char ch : text.substr(1))
                if (ch != '0' && ch != separator)
                    allZero = false;
            if (allZero)
                text.erase(0, 1);
        }
        return text;
    }

    std::string d;
    int exponent = 0;
    RoundedDigits(value, precision, d, exponent);
    if (format == ffExponent) {
        std::string text = sign + d.substr(0, 1);
        if (precision > 1)
            text += separator + d.substr(1);
        return text + "E" + ExponentText(value == 0 ? 0 : exponent, digits, true);
    }

    // General: the notation is chosen from the rounded value, so 999999.7 with 6 digits is
    // 1E+06 and not 1000000.
    if (value == 0)
        return "0";
    // 0.00001234 has exponent -5, below -4, so it is written "1.234E-5"; 1e15 with precision 15
    // has exponent 15 and also takes scientific form.
    if (exponent < -4 || exponent >= precision) {
        const std::string mantissa = DropTrailingZeros(d);
        std::string text = sign + mantissa.substr(0, 1);
        if (mantissa.size() > 1)
            text += separator + mantissa.substr(1);
        return text + "E" + ExponentText(exponent, digits, true);
    }
    std::string integerPart, fraction;
    // 1234.5 with precision 15 gives digits "123450000000000" and exponent 3, so "1234" and
    // fraction "5". 0.0123 has exponent -2, so one zero goes before the digits: "0.0123".
    if (exponent >= 0) {
        integerPart = d.substr(0, exponent + 1);
        fraction = d.substr(exponent + 1);
    } else {
        integerPart = "0";
        fraction = std::string(-exponent - 1, '0') + d;
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return sign + integerPart + (fraction.empty() ? "" : separator + fraction);
}

std::string ExtractFilePath(const std::string& fileName)
{
    const auto slash = fileName.rfind('/');
    // "/a/b.txt" gives "/a/"; a name without '/' gives "".
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& fileName)
{
    const auto slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& fileName)
{
    const std::string name = ExtractFileName(fileName);
    // The dot is looked for in the name only, so "/d.x/file" gives "", and ".profile" gives the
    // whole name.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension)
{
    const std::string ext = ExtractFileExt(fileName);
    // "a/b.txt" with ".bak" gives "a/b.bak"; without an extension the new one is appended.
    return fileName.substr(0, fileName.size() - ext.size()) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path;
    // An empty path gives "/".
    return path + '/';
}

std::string GetCurrentDir()
{
    std::vector<char> buffer(4096);
    // Doubles the buffer from 4096 bytes while getcwd reports ERANGE; any other error, or a buffer
    // past 1 MiB, gives "".
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool SetCurrentDir(const std::string& path)
{
    return !path.empty() && chdir(path.c_str()) == 0;
}

int ParamCount()
{
    const auto& line = CommandLine();
    // argv[0] is the program, not a parameter; an empty list counts 0.
    return line.empty() ? 0 : static_cast<int>(line.size()) - 1;
}

std::string ParamStr(int index)
{
    const auto& line = CommandLine();
    if (index < 0 || index >= static_cast<int>(line.size()))
        return {};
    return line[index];
}

void SetCommandLineForTesting(std::vector<std::string> arguments)
{
    // Marking the list as set keeps CommandLine from reading /proc over it.
    gCommandLineSet = true;
    gCommandLine = std::move(arguments);
}

std::uint32_t GetTickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Cutting to 32 bits wraps after about 49.7 days; a difference taken in std::uint32_t stays
    // right across one wrap.
    return static_cast<std::uint32_t>(ms);
}

} // namespace tk
