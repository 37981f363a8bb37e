#pragma once
// Run-time library services of the toolkit: exceptions, conversions between numbers and text in
// the user's decimal separator, path helpers, the command line and a millisecond tick count.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace tk
{

// The base of the toolkit's exceptions; the exception box shows Message.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

// Raised by StrToFloat and StrToInt for a text that is not a number.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// The decimal separator of every conversion below; the application takes it from the user's
// locale at start-up (a comma in a German locale, a point otherwise).
char DecimalSeparator();
void SetDecimalSeparator(char separator);
// Reads the separator of the process's numeric locale as it stands (after setlocale(LC_ALL, "")).
char DecimalSeparatorOfProcessLocale();

enum TFloatFormat { ffGeneral, ffExponent, ffFixed };

// The whole text (leading and trailing blanks allowed) must be a finite decimal number written
// with DecimalSeparator, optionally with an exponent; anything else raises EConvertError.
double StrToFloat(const std::string& text);
// Decimal 32-bit integer; anything else, or a value out of range, raises EConvertError.
int StrToInt(const std::string& text);
bool TryStrToFloat(const std::string& text, double& value);
// The same with another decimal separator than DecimalSeparator ('.' reads in the C locale).
bool TryStrToFloat(const std::string& text, double& value, char decimalSeparator);
bool TryStrToInt(const std::string& text, int& value);

std::string IntToStr(long long value);
// FloatToStrF(value, ffGeneral, 15, 0): up to 15 significant digits, exponent without leading
// zeros ("1E-5").
std::string FloatToStr(double value);
// General: fixed notation for 0 and for 1e-4 <= |rounded value| < 10^precision, otherwise
// scientific with "E", the exponent's sign and at least `digits` exponent digits; trailing zeros
// and a trailing separator dropped. Exponent: one digit, separator, precision - 1 digits, "E",
// sign, at least `digits` exponent digits. Fixed: `digits` decimals. NaN and infinities give
// "NAN", "INF" and "-INF" in every format.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);

// Paths (the separator is '/').
std::string ExtractFilePath(const std::string& fileName); // directory with its trailing '/'
std::string ExtractFileName(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName); // ".ext" or ""
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& path);

// The process's command line: ParamStr(0) the program, ParamStr(1 .. ParamCount()) its
// parameters. Read from /proc/self/cmdline unless a test set its own.
int ParamCount();
std::string ParamStr(int index);
void SetCommandLineForTesting(std::vector<std::string> arguments);

// Milliseconds of a monotonic clock; wraps like a 32-bit tick counter.
std::uint32_t GetTickCount();

} // namespace tk
