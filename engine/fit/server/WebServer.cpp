#include "engine/fit/server/WebServer.h"

#include "engine/fit/api/OmbrixApi.h"
#include "engine/fit/server/ConsistencyPage.h"
#include "engine/numbers/CLocale.h"
#include "engine/numbers/Units.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

// The text, a colon, a blank and the description of errno, on standard error.
void Report(const char* text)
{
    std::perror(text);
}

// The page server of the process: created by the first StartWebserver and never destroyed, since
// its detached thread may use it until the process ends. Guarded by StartLock().
WebServerState* processServer = nullptr;

std::mutex& StartLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

void SetTimeout(int socket, int option, int milliseconds)
{
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv);
}

using Clock = std::chrono::steady_clock;

// What a reply has asked of its client so far. For every send timeout spent waiting for the
// client, kSendProgressBytes more of the reply must have reached it, counted from the reply's
// first byte. What reached the client is what was handed to the connection less what the
// connection still holds for it (the system's send buffer grows while a client is slow, and bytes
// taken into it have not reached the client), that is what the client's system has acknowledged.
// That system takes in up to a receive buffer's worth ahead of the reader and then makes room
// again only in steps of up to about a loopback segment (just under 64 KB), so while a client
// reads what its buffer took ahead, less than a piece may be acknowledged in a send timeout
// although it reads more than asked. Hence the client starts with one and a half send timeouts
// of waiting, each kSendProgressBytes that reaches it buys it one more, and it may have up to two
// in hand: what its system took ahead carries it while it reads that. A client that takes less
// (one that stopped reading, or one that reads a few bytes now and then) runs out of waiting,
// about two send timeouts after its buffer filled, and has the reply cut. Only waiting counts,
// not the time the page takes to write its rows; the account runs on over the pieces of the
// reply, so neither small pieces nor a trickle of bytes starts it anew.
struct SendProgress {
    std::chrono::milliseconds timeout;
    Clock::duration left = timeout * 3 / 2; // waiting the client may still spend
    Clock::duration waited{};               // since the client last took kSendProgressBytes
    size_t handed = 0;                      // bytes handed to the connection
    size_t counted = 0; // bytes that reached the client and bought waiting, a piece at a time
    size_t reached = 0; // bytes that had reached the client at the last look
    // Why the reply could not be sent on: the timeout, or the errno of a failed send.
    bool timedOut = false;
    int error = 0;
};

// The bytes of the reply that have reached the client (for TCP: that it has acknowledged).
size_t ReachedClient(int socket, const SendProgress& progress)
{
    int held = 0;
    if (ioctl(socket, SIOCOUTQ, &held) != 0 || held < 0)
        held = 0;
    return progress.handed - std::min(size_t(held), progress.handed);
}

// Whole buffer or nothing more: a short send is continued, a failed one ends the reply, and so
// does a client that takes too little for the waiting (see SendProgress). Never raises SIGPIPE on
// a peer that has gone. Whether the whole buffer was sent.
bool SendAll(int socket, const char* data, size_t size, SendProgress& progress)
{
    while (size > 0) {
        const ssize_t n = send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            progress.handed += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            progress.error = n == 0 ? EPIPE : errno;
            return false;
        }
        // The connection takes nothing now: wait for the client, unless it has used up its
        // waiting. A wait that ends at the timeout is followed by one more send and this look at
        // what the client took meanwhile.
        progress.reached = ReachedClient(socket, progress);
        const size_t pieces = (progress.reached - progress.counted) / kSendProgressBytes;
        if (pieces > 0) {
            progress.counted += pieces * kSendProgressBytes;
            const auto bought = progress.timeout * int(std::min<size_t>(pieces, 2));
            progress.left = std::min<Clock::duration>(progress.left + bought, 2 * progress.timeout);
            progress.waited = {};
        }
        if (progress.left <= Clock::duration::zero()) {
            progress.timedOut = true;
            return false;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(progress.left);
        pollfd writable{socket, POLLOUT, 0};
        const Clock::time_point start = Clock::now();
        poll(&writable, 1, int(wait.count()));
        const Clock::duration spent = Clock::now() - start;
        progress.left -= spent;
        progress.waited += spent;
    }
    return true;
}

// Says on standard error why a reply could not be sent to its end: for a client that took too
// little, what reached it since it last took a whole kSendProgressBytes, and the waiting since.
void ReportCut(const SendProgress& progress)
{
    if (progress.timedOut) {
        std::fprintf(
            stderr,
            "The page was cut: the client took %zu bytes in %lld ms of waiting for it, "
            "less than %zu for each %lld ms\n",
            progress.reached - progress.counted,
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(progress.waited).count()),
            kSendProgressBytes, static_cast<long long>(progress.timeout.count()));
        return;
    }
    errno = progress.error;
    Report("The page was cut: send() failed");
}

// A header ends with an empty line (CR LF CR LF, or LF LF from hand-typed requests). `from` is
// where the newest bytes begin, so a request arriving byte by byte is scanned once.
bool HeaderEnded(const char* buffer, size_t used, size_t from)
{
    const size_t start = from >= 3 ? from - 3 : 0;
    for (size_t i = start; i + 1 < used; ++i) {
        if (buffer[i] == '\n' && buffer[i + 1] == '\n')
            return true;
        if (i + 3 < used && std::memcmp(buffer + i, "\r\n\r\n", 4) == 0)
            return true;
    }
    return false;
}

// Milliseconds left until `deadline`, at most `limit`; 0 when it has passed.
int MillisecondsLeft(Clock::time_point deadline, int limit)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left < limit ? int(left) : limit;
}

// After the reply the connection is closed gracefully: our side is shut down and what the client
// still sends (a request body) is read away, a bounded amount and no longer than the request's
// deadline, so that closing with unread input does not reset the connection before the client has
// read the page.
void CloseConnection(int socket, Clock::time_point deadline, int receiveTimeoutMs)
{
    shutdown(socket, SHUT_WR);
    char sink[4096];
    for (int i = 0; i < 16; ++i) {
        const int wait = MillisecondsLeft(deadline, receiveTimeoutMs);
        if (wait > 0)
            SetTimeout(socket, SO_RCVTIMEO, wait);
        const ssize_t n = recv(socket, sink, sizeof sink, wait > 0 ? 0 : MSG_DONTWAIT);
        if (n <= 0)
            break;
    }
    close(socket);
}

// A reply that ends before its last byte ends the connection with a reset, not the orderly end
// of a whole page: the reply has no length, so the reset is how the client learns that its page
// is not whole. What the connection still held unsent is dropped.
void ResetConnection(int socket)
{
    const linger reset{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(socket);
}

bool ReadNumber(const char* text, double& value)
{
    char* end = nullptr;
    const double v = strtod_l(text, &end, CLocale());
    if (end == text)
        return false;
    value = v;
    return true;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

void PrintSummary(const CStateHandler& s, bool started)
{
    std::printf("energy = %lf\n", WavelengthToEnergy(&s.lambda));
    std::printf("epsilon = %lf\n", s.epsilon);
    std::printf("segmentation model = %i\n", s.segmentationmodel);
    std::printf("layer segmentation mode = %i\n", s.layersegmentationmode);
    std::printf("magnetization mode = %i\n", s.magnetizationmode);
    std::printf("number of code lines = %i\n", s.scriptline.count);
    std::printf("number of default code lines = %i\n", s.defaultscriptline.count);
    for (int i = 0; i < s.scriptline.count; ++i)
        std::printf("code %i = %s\n", i, s.scriptline[i].CStr());
    for (int i = 0; i < s.defaultscriptline.count; ++i)
        std::printf("defaultcode %i = %s\n", i, s.defaultscriptline[i].CStr());
    // "d=" is the layer's delta, as the server has always printed it.
    for (int i = 0; i < s.layers.count; ++i)
        std::printf("layer %i = d=%lf b=%lf\n", i, s.layers[i].delta, s.layers[i].beta);
    std::printf(started ? "webserver not null\n" : "webserver null\n");
    std::fflush(stdout);
}

} // namespace

void SplitQueryParameters(const char* request, std::vector<std::string>& tokens)
{
    if (request == nullptr || std::strlen(request) < 5)
        return;
    std::string token;
    bool separatorSeen = false;
    for (const char* p = request + 5; *p != '\0' && *p != ' '; ++p) {
        const char x = *p;
        if (x != '&')
            token += x;
        if (x == '?' || x == '&') {
            // The '?' that closes a token stays on it; the first separator only drops the path.
            if (separatorSeen)
                tokens.push_back(token);
            token.clear();
            separatorSeen = true;
        }
    }
    if (separatorSeen)
        tokens.push_back(token);
}

PageParameters ReadPageParameters(const char* request, const PageParameters& defaults)
{
    PageParameters p = defaults;
    if (request == nullptr || std::strncmp(request, "GET /", 5) != 0)
        return p;
    std::vector<std::string> tokens;
    SplitQueryParameters(request, tokens);
    for (const std::string& token : tokens) {
        double v = 0.0;
        if (StartsWith(token, "qz=") && ReadNumber(token.c_str() + 3, v) && std::isfinite(v))
            p.qz = v;
        if (StartsWith(token, "epsilon=") && ReadNumber(token.c_str() + 8, v) && std::isfinite(v))
            p.epsilon = v;
        // The wavelength 12398.326 / energy must be a finite positive length.
        if (StartsWith(token, "energy=") && ReadNumber(token.c_str() + 7, v) && std::isfinite(v) &&
            v > 0.0 && std::isfinite(EnergyToWavelength(v)))
            p.energy = v;
    }
    return p;
}

std::string PrintableRequest(const char* request)
{
    std::string out;
    for (const char* p = request; *p != '\0'; ++p) {
        const unsigned char u = static_cast<unsigned char>(*p);
        if (*p == '\r' && p[1] == '\n')
            continue;
        out += (*p == '\n' || (u >= 0x20 && u != 0x7f)) ? *p : '?';
    }
    return out;
}

int HandleHttpRequest(WebServerState& server, int connection)
{
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(server.options.requestDeadlineMs);
    const int receiveTimeoutMs = server.options.receiveTimeoutMs;

    // Read up to the end of the header: a request may arrive in several packets. A peer that
    // closes its side ends the request with what arrived (nothing, for one that closed at once);
    // a reset, or a timeout before the first byte, fails it. Each receive waits at most the
    // receive timeout and never past the deadline; the deadline ends the request as a timeout.
    std::string buffer(kMaxRequestBytes + 1, '\0');
    size_t used = 0;
    bool failed = false;
    while (used < size_t(kMaxRequestBytes)) {
        const int wait = MillisecondsLeft(deadline, receiveTimeoutMs);
        if (wait == 0) {
            failed = used == 0;
            errno = EAGAIN; // reported as the receive timeout is
            break;
        }
        SetTimeout(connection, SO_RCVTIMEO, wait);
        const ssize_t n = recv(connection, buffer.data() + used, kMaxRequestBytes - used, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
            failed = !(timedOut && used > 0);
            break;
        }
        if (n == 0)
            break;
        const size_t from = used;
        used += size_t(n);
        if (HeaderEnded(buffer.data(), used, from))
            break;
    }
    if (failed) {
        Report("recv() failed");
        close(connection);
        return -1;
    }
    buffer[used] = '\0';
    const char* request = buffer.c_str();
    {
        const std::string shown = PrintableRequest(request);
        const bool endsLine = shown.empty() || shown.back() == '\n';
        std::printf("Server: \n-------------------\n%s%s-------------------\n", shown.c_str(),
                    endsLine ? "" : "\n");
        std::fflush(stdout);
    }

    PreparedConsistencyPage page;
    bool prepared = false;
    {
        // The state is held from the received request to the prepared page, never while waiting
        // for a client or sending to it.
        std::lock_guard<std::mutex> guard(server.lock);
        CStateHandler& S = server.state;
        const PageParameters defaults{0.1, S.epsilon, WavelengthToEnergy(&S.lambda)};
        const PageParameters p = ReadPageParameters(request, defaults);
        // Without an energy in the request the wavelength stays exactly as it was (hc / (hc /
        // lambda) may differ from lambda in the last digit).
        if (p.energy != defaults.energy)
            S.lambda = EnergyToWavelength(p.energy);
        S.epsilon = p.epsilon;
        try {
            page = PrepareConsistencyPage(&S, p.qz);
            prepared = true;
        } catch (...) {
            // Nothing may leave the server thread; the client gets no page.
        }
    }
    if (!prepared) {
        std::fputs("The consistency page could not be built\n", stderr);
        close(connection);
        return 0;
    }
    // The rows come from the page's own slices. A million slices make a page of more than a
    // gigabyte: it is sent as it is written, never held whole.
    SendReply(
        connection,
        [&page](const std::function<bool(const std::string&)>& piece) {
            WriteConsistencyPage(page, piece);
        },
        deadline, receiveTimeoutMs, server.options.sendTimeoutMs);
    return 0;
}

bool SendReply(int connection, const PageWriter& write, Clock::time_point deadline,
               int receiveTimeoutMs, int sendTimeoutMs)
{
    SendProgress progress{std::chrono::milliseconds(sendTimeoutMs)};
    bool started = false;
    bool sending = true;
    const auto sendHeader = [&] {
        sending = sending && SendAll(connection, kWebServerReplyHeader,
                                     sizeof kWebServerReplyHeader - 1, progress);
    };
    const auto sendPiece = [&](const std::string& piece) {
        // The header waits for the first piece: a page that cannot be built gets no reply.
        if (!started) {
            started = true;
            sendHeader();
        }
        // A client that takes no more would make every later piece wait for the send timeout.
        sending = sending && SendAll(connection, piece.data(), piece.size(), progress);
        return sending;
    };
    bool built = false;
    try {
        write(sendPiece);
        built = true;
    } catch (...) {
        // Nothing may leave the server thread.
    }
    if (!built) {
        std::fputs("The consistency page could not be built\n", stderr);
        if (!started) {
            close(connection);
            return false;
        }
    } else if (!started) {
        sendHeader();
    }
    if (!sending)
        ReportCut(progress);
    // A page that failed after its first piece, or could not be sent to its end, is cut.
    if (!built || !sending)
        ResetConnection(connection);
    else
        CloseConnection(connection, deadline, receiveTimeoutMs);
    return built;
}

void RunWebServer(WebServerState& server)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        Report("socket() failed");
        server.setup = -1;
        return;
    }
    auto fail = [&](const char* text) {
        Report(text);
        close(listener);
        server.setup = -1;
    };
    const int one = 1;
    if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0)
        return fail("setsockopt");
    // The loopback address only: the server has no login, and every request runs the state's
    // script and changes the server's state.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server.options.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return fail("bind() failed");
    if (listen(listener, 3) < 0)
        return fail("listen () failed");
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    std::printf("Listening on Port %d. You can access the program via the URL "
                "http://127.0.0.1:%d/\n",
                port, port);
    std::fflush(stdout);
    server.port = port;
    server.listener = listener;
    server.setup = 1;

    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int connection =
            accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (connection < 0) {
            // A connection that went away before it was accepted concerns that client only.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            Report("accept() failed");
            break;
        }
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        std::printf("Connection from %s\n", text);
        std::fflush(stdout);
        // A failed request ends its own connection, never the server.
        HandleHttpRequest(server, connection);
    }
    server.listener = -1;
    if (close(listener) < 0)
        Report("close() failed");
}

void WebServerThread(WebServerState* server)
{
    CLocaleScope locale;
    try {
        RunWebServer(*server);
    } catch (...) {
        // Nothing may leave a thread's body; the server has ended.
        std::fputs("The page server ended by an error\n", stderr);
    }
}

int StartWebserverWith(const CStateHandler* state, const WebServerOptions& options)
{
    if (state == nullptr)
        return 0;
    try {
        CLocaleScope locale;
        CStateHandler copy = *state;
        std::lock_guard<std::mutex> start(StartLock());
        PrintSummary(copy, processServer != nullptr);
        if (processServer != nullptr) {
            // Between two requests: a request holds this lock from its request to its page.
            std::lock_guard<std::mutex> guard(processServer->lock);
            processServer->state = std::move(copy);
            return 0;
        }
        auto* server = new WebServerState;
        server->state = std::move(copy);
        server->options = options;
        processServer = server;
        try {
            std::thread(WebServerThread, server).detach();
        } catch (...) {
            std::fputs("The page server's thread could not be started\n", stderr);
        }
    } catch (...) {
        // A state that could not be copied: nothing changes, nothing leaves the library.
    }
    return 0;
}

OMBRIX_API int StartWebserver(CStateHandler* state)
{
    return StartWebserverWith(state, WebServerOptions{});
}
