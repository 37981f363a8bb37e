/*
 * Creates the process-wide "C" locale once, on the first call.
 */
#include "engine/numbers/CLocale.h"

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}
