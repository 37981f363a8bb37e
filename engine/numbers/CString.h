#pragma once

#include "engine/numbers/CVector.h"

#include <istream>
#include <string>
#include <string_view>

// The system's string: the characters followed by exactly one terminating NUL, so the count of
// `chars` is Length() + 1 and the empty string has count 1.
struct CString {
    CVector<char> chars;

    CString();
    CString(const char* s);
    CString(std::string_view s);
    explicit CString(char c);
    CString(const CString&) = default;
    CString& operator=(const CString&) = default;
    // A moved-from string is the empty string (count 1), like every other CString; making it
    // allocates, so the moves may throw std::bad_alloc like a copy.
    CString(CString&& s);
    CString& operator=(CString&& s);
    CString& operator=(const char* s);

    int Length() const { return chars.count - 1; }
    bool IsEmpty() const { return chars.count < 2; }
    const char* CStr() const { return chars.items; }
    std::string_view View() const
    {
        return chars.count > 1 ? std::string_view(chars.items, size_t(chars.count - 1))
                               : std::string_view();
    }
    std::string Str() const { return std::string(View()); }

    // Empties the string; it stays a valid C string (count 1).
    void Clear();

    friend bool operator==(const CString& a, const CString& b) { return a.View() == b.View(); }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend CString operator+(const CString& a, const CString& b);
};

// Reads the whole remaining content of the stream, line ends included, into s.
std::istream& ReadCString(std::istream& in, CString& s);
