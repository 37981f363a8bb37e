// Starts the page server on state files, for trying the consistency page with a browser or curl
// and for the server tests:
//
//   webserver_driver [--port N] [--seconds S] state.all [more.all ...]
//
// Every file is read and handed to StartWebserver in turn (the first starts the server, the others
// replace its state). The program then serves for S seconds (default 60, at most one day) and
// ends, and the server with it. Without --port the server listens on 127.0.0.1:8080 as the
// library's StartWebserver does; --port 0 lets the system choose a free port, which the line
// "Listening on Port N. ..." names.
#include "engine/fit/api/OmbrixApi.h"
#include "engine/fit/server/WebServer.h"
#include "engine/model/StateFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

bool ReadCount(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

int Usage()
{
    std::fputs("usage: webserver_driver [--port N] [--seconds S] state.all [more.all ...]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long port = -1;
    long seconds = 60;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-') {
        if (std::strcmp(argv[first], "--port") == 0 && ReadCount(argv[first + 1], 0, 65535, port))
            first += 2;
        else if (std::strcmp(argv[first], "--seconds") == 0 &&
                 ReadCount(argv[first + 1], 0, 86400, seconds))
            first += 2;
        else
            return Usage();
    }
    if (first >= argc)
        return Usage();
    for (int i = first; i < argc; ++i) {
        CStateHandler state;
        if (!ReadStateFile(state, argv[i])) {
            std::fprintf(stderr, "Error: Could not open file %s\n", argv[i]);
            return 1;
        }
        if (port < 0) {
            StartWebserver(&state);
        } else {
            WebServerOptions options;
            options.port = int(port);
            StartWebserverWith(&state, options);
        }
    }
    // The server prints a state's summary before it takes the state: this line says that every
    // state has been taken, so a request made after it sees the last one.
    std::printf("all states handed over\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::fflush(stdout);
    return 0;
}
