#include "engine/numbers/CString.h"

#include <cstring>
#include <utility>

namespace
{

void AssignText(CVector<char>& chars, std::string_view s)
{
    // SetSize copies its fill first, and the text is copied into a fresh array before the old one
    // is released, so assigning a string from its own characters is safe.
    std::string copy(s);
    chars.SetSize(int(copy.size()) + 1, '\0');
    if (!copy.empty())
        std::memcpy(chars.items, copy.data(), copy.size());
}

} // namespace

CString::CString()
{
    chars.SetSize(1, '\0');
}

CString::CString(const char* s)
{
    AssignText(chars, s ? std::string_view(s) : std::string_view());
}

CString::CString(std::string_view s)
{
    AssignText(chars, s);
}

CString::CString(char c)
{
    chars.SetSize(2, '\0');
    chars[0] = c;
}

// The empty string for the source is made before anything moves: a failed allocation leaves both
// strings as they were.
CString::CString(CString&& s) : CString()
{
    std::swap(chars, s.chars);
}

CString& CString::operator=(CString&& s)
{
    if (&s != this) {
        CString taken;
        std::swap(taken.chars, s.chars);
        chars = std::move(taken.chars);
    }
    return *this;
}

CString& CString::operator=(const char* s)
{
    AssignText(chars, s ? std::string_view(s) : std::string_view());
    return *this;
}

void CString::Clear()
{
    chars.Clear();
    chars.Add('\0');
}

CString operator+(const CString& a, const CString& b)
{
    CString work(a);
    for (int i = 0; i < 3; ++i) {
        if (work.chars.count != 0 && work.chars.Last() == '\0')
            work.chars.Delete(work.chars.count - 1);
    }
    for (int i = 0; i < b.chars.count; ++i) {
        if (b.chars[i] != '\0')
            work.chars.Add(b.chars[i]);
    }
    work.chars.Add('\0');
    return CString(work);
}

std::istream& ReadCString(std::istream& in, CString& s)
{
    s.chars.Clear();
    while (in.good()) {
        char c;
        in.get(c);
        if (!in.good())
            break;
        s.chars.Add(c);
    }
    s.chars.Add('\0');
    return in;
}
