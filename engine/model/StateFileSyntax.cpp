/*
 * Reads and writes the line syntax of a state file. Every line goes through one bounded reader
 * that keeps per-stream tallies in the stream's iword storage: lines read, an over-long line, and
 * a carriage return not followed by a line feed. Callers query these tallies after reading. Key
 * lines split at the first "=" into a key, a value and the raw remainder, from which text and
 * script values are derived. Text escapes "#", line ends and any "%" that would read back as an
 * escape, and numbers go through charconv with an optional leading "+".
 */
#include "engine/model/StateFile.h"
#include "engine/model/TextInput.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{

// Per-stream counters kept in the stream's own storage, so that every reader of one file (key
// lines, positional blocks) counts on one tally without handing it around.
int LineCountSlot()
{
    // xalloc hands out a new process-wide index; the static makes every call return the same one,
    // so all readers share the slot.
    static const int slot = std::ios_base::xalloc();
    return slot;
}

int TooLongSlot()
{
    static const int slot = std::ios_base::xalloc();
    return slot;
}

int LoneCarriageReturnSlot()
{
    static const int slot = std::ios_base::xalloc();
    return slot;
}

} // namespace

bool ReadStateLine(std::istream& in, std::string& line)
{
    switch (ReadBoundedLine(in, line)) {
    case LineRead::Line: {
        ++in.iword(LineCountSlot());
        // Only the carriage return of a "\r\n" line end is one that a line feed follows.
        const std::size_t cr = line.find('\r');
        // Only the first carriage return is checked: "a\rb" marks a lone one, and so does "a\r" at
        // end of file, but "a\r" before a line feed does not.
        if (cr != std::string::npos && (cr + 1 < line.size() || in.eof()))
            in.iword(LoneCarriageReturnSlot()) = 1;
        // Every carriage return is dropped, lone or not.
        std::erase(line, '\r');
        return true;
    }
    case LineRead::TooLong:
        // Unlike End and Failed, this path leaves line uncleared.
        in.iword(TooLongSlot()) = 1;
        return false;
    case LineRead::End:
    case LineRead::Failed:
        break;
    }
    line.clear();
    return false;
}

long StateLinesRead(std::istream& in)
{
    return in.iword(LineCountSlot());
}

void CountStateLineFeed(std::istream& in)
{
    // Lets a reader that takes a line feed without ReadStateLine keep the count in step.
    ++in.iword(LineCountSlot());
}

bool StateLoneCarriageReturn(std::istream& in)
{
    return in.iword(LoneCarriageReturnSlot()) != 0;
}

bool StateLineTooLong(std::istream& in)
{
    return in.iword(TooLongSlot()) != 0;
}

bool ParseKeyValueLine(std::istream& in, std::string& key, std::string& value, std::string& raw)
{
    std::string line;
    while (true) {
        key.clear();
        value.clear();
        raw.clear();
        // At end of input all three outputs are left empty.
        if (!ReadStateLine(in, line))
            return false;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const size_t hash = line.find('#');
        // With no "#" the npos value is never below eq; a "#" before "=" marks a comment line,
        // which is skipped.
        if (hash < eq)
            continue;
        // Every space is dropped, inside too: "a b = 1" gives key "ab"; the value likewise loses
        // all spaces up to "#", while raw keeps everything after "=".
        for (size_t i = 0; i < eq; ++i)
            if (line[i] != ' ')
                key.push_back(line[i]);
        raw.assign(line, eq + 1, std::string::npos);
        const size_t end = hash == std::string::npos ? line.size() : hash;
        for (size_t i = eq + 1; i < end; ++i)
            if (line[i] != ' ')
                value.push_back(line[i]);
        return true;
    }
}

std::string StateTextValue(std::string_view raw)
{
    // A literal "#" is always written as "%23", so the first "#" starts a comment; only outer
    // spaces are trimmed: " a b # c" gives "a b".
    raw = raw.substr(0, raw.find('#'));
    const size_t first = raw.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = raw.find_last_not_of(' ');
    return UnescapeStateText(raw.substr(first, last - first + 1));
}

std::string_view StateScriptValue(std::string_view raw)
{
    // Exactly one leading space goes; "#" and trailing spaces stay.
    if (!raw.empty() && raw.front() == ' ')
        raw.remove_prefix(1);
    return raw;
}

namespace
{

// The escapes of a text value, each "%" and two characters.
char EscapedChar(std::string_view code)
{
    if (code == "23")
        return '#';
    if (code == "0A")
        return '\n';
    if (code == "0D")
        return '\r';
    if (code == "25")
        return '%';
    return 0;
}

bool StartsEscape(std::string_view text, size_t i)
{
    // Needs both code characters present: "%2" at the end is plain text.
    return text[i] == '%' && i + 2 < text.size() && EscapedChar(text.substr(i + 1, 2)) != 0;
}

} // namespace

std::string EscapeStateText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#')
            out += "%23";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else if (StartsEscape(text, i))
            out += "%25"; // would otherwise read back as an escape
        else
            out.push_back(c);
    }
    return out;
}

std::string UnescapeStateText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (StartsEscape(text, i)) {
            out.push_back(EscapedChar(text.substr(i + 1, 2)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string FormatStateReal(double x)
{
    char buf[64];
    // "%g": six significant digits, the shorter of fixed and exponent form, as the C locale
    // writes it.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    std::string text(buf, r.ptr);
    // NaN is returned as printed, since no bit comparison could match it.
    if (std::isnan(x))
        return text;
    double back = 0.0;
    // Bits are compared so -0.0 and 0.0 stay apart; 0.1 keeps "0.1", while 0.123456789 prints
    // "0.123457", fails, and falls back.
    if (ParseStateReal(text, back) && std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(x))
        return text;
    // Shortest text that reads back to the same double.
    r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

namespace
{

// from_chars takes no leading "+"; the file syntax allows one.
std::string_view SkipPlus(std::string_view s)
{
    // Only one "+" before a digit is dropped: "+-1", "++1" and a lone "+" still fail.
    if (s.size() >= 2 && s[0] == '+' && s[1] != '-' && s[1] != '+')
        s.remove_prefix(1);
    return s;
}

void SetLength(std::size_t* length, std::string_view whole, const char* end)
{
    if (length != nullptr)
        *length = std::size_t(end - whole.data());
}

} // namespace

bool ParseStateReal(std::string_view s, double& x, std::size_t* length)
{
    // Length starts at zero so a failure reports nothing consumed; on success it counts from s, so
    // "+2.5x" gives 4.
    SetLength(length, s, s.data());
    const std::string_view t = SkipPlus(s);
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec != std::errc())
        return false;
    x = v;
    SetLength(length, s, r.ptr);
    return true;
}

bool ParseStateInt(std::string_view s, int32_t& x, std::size_t* length)
{
    SetLength(length, s, s.data());
    const std::string_view t = SkipPlus(s);
    int32_t v = 0;
    // Values beyond int32_t, such as "3000000000", fail and leave x untouched.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    if (r.ec != std::errc())
        return false;
    x = v;
    SetLength(length, s, r.ptr);
    return true;
}

bool ParseStateUnsigned(std::string_view s, uint32_t& x, std::size_t* length)
{
    SetLength(length, s, s.data());
    uint32_t v = 0;
    // No "+" is skipped here, and "-1" fails.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (r.ec != std::errc())
        return false;
    x = v;
    SetLength(length, s, r.ptr);
    return true;
}

bool ParseStateFlag(std::string_view s, bool& x, std::size_t* length)
{
    int32_t v = 0;
    std::size_t used = 0;
    // "2" fails with length zero; "+1" and "01" both give true.
    if (!ParseStateInt(s, v, &used) || (v != 0 && v != 1)) {
        SetLength(length, s, s.data());
        return false;
    }
    x = v == 1;
    SetLength(length, s, s.data() + used);
    return true;
}
