// The host of the GUI: loads libtavlor.so from the directory of this program and calls its
// entry "_OpenWindow", which returns when the main window has closed.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

std::string ProgramDirectory()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

int main()
{
    const std::string library = ProgramDirectory() + "/libtavlor.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    using Entry = void (*)();
    auto openWindow = reinterpret_cast<Entry>(dlsym(handle, "_OpenWindow"));
    if (!openWindow) {
        std::fprintf(stderr, "%s has no entry _OpenWindow\n", library.c_str());
        dlclose(handle);
        return 1;
    }
    openWindow();
    dlclose(handle);
    return 0;
}
