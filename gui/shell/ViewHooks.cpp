/*
 * Holds the library's single set of view hooks, created on first use.
 */
#include "gui/shell/ViewHooks.h"

MainWindowViewHooks& ViewHooks()
{
    static MainWindowViewHooks hooks;
    return hooks;
}
