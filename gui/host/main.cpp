// The host of the GUI: loads libtavlor.so through its run path (its own directory in the build
// tree, lib/ beside its bin/ where installed) and calls its entry "_OpenWindow", which returns
// when the main window has closed.

#include <dlfcn.h>

#include <cstdio>

int main()
{
    const char* const library = "libtavlor.so";
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Cannot load %s: %s\n", library, dlerror());
        return 1;
    }
    using Entry = void (*)();
    auto openWindow = reinterpret_cast<Entry>(dlsym(handle, "_OpenWindow"));
    if (!openWindow) {
        std::fprintf(stderr, "%s has no entry _OpenWindow\n", library);
        dlclose(handle);
        return 1;
    }
    openWindow();
    dlclose(handle);
    return 0;
}
