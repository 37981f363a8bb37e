#pragma once

#include <locale.h>

// The "C" locale as an object, for every number the engine and the console read from or write to
// a file, a page or a script text, whatever the process locale is (a GUI sets a comma-decimal
// one). Made once on first use and never freed, so a thread still using it at exit touches no
// released memory; locale_t(0) when it cannot be made, which uselocale() takes as "keep the
// thread's locale".
locale_t CLocale();

// Runs the calling thread in CLocale() for the lifetime of the object, then restores the
// thread's previous locale. Other threads keep theirs.
class CLocaleScope
{
public:
    CLocaleScope() : previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous;
};
