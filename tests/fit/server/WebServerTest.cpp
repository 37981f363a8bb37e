#include "engine/fit/server/WebServer.h"
#include "engine/fit/server/ConsistencyPage.h"
#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"
#include "tests/fit/server/PageFixture.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

using namespace std::chrono_literals;

const std::string kHeader =
    "HTTP/1.0 200 OK\nContent-type: text/xml; charset=UTF-8\nCache-Control:no-cache\n\n";

// Receive and send timeouts of `seconds`, scaled to the build (see TimeScale.h).
void SetTimeouts(int socket, int seconds)
{
    timeval tv{};
    tv.tv_sec = ScaledSeconds(seconds);
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void WriteAll(int socket, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

// Everything up to the end of the connection (or the socket's receive timeout without a byte).
std::string ReadToEnd(int socket)
{
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0 || reply.size() > (16u << 20))
            break;
        reply.append(buffer, size_t(n));
    }
    return reply;
}

CStateHandler ServerState(const char* file = "Si")
{
    CStateHandler state;
    state.lambda = 12398.326 / 600.0;
    state.epsilon = 5e-5;
    Schicht<double> substrate;
    substrate.layer_db = CString(file);
    substrate.d = 10.0;
    substrate.delta = 2e-3;
    substrate.beta = 4e-4;
    state.layers.Add(substrate);
    state.layers.Add(Schicht<double>());
    return state;
}

// One request through HandleHttpRequest over a connected socket pair: the server side runs on
// its own thread, the packets are written with a pause between them so that each arrives alone.
struct Exchange {
    int result = 0;
    std::string reply;
};

Exchange Serve(WebServerState& server, const std::vector<std::string>& packets, bool closeAtOnce)
{
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SetTimeouts(pair[0], 10);
    Exchange exchange;
    std::thread serving([&] { exchange.result = HandleHttpRequest(server, pair[1]); });
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(100ms);
        WriteAll(pair[0], packets[i]);
    }
    if (closeAtOnce)
        shutdown(pair[0], SHUT_WR);
    exchange.reply = ReadToEnd(pair[0]);
    close(pair[0]);
    serving.join();
    return exchange;
}

// Waits until the server thread has its listening socket (or has failed to get one), for at most
// 10 s (scaled).
void WaitForSetup(const WebServerState& server)
{
    const auto giveUp = std::chrono::steady_clock::now() + ScaledBound(10s);
    while (server.setup == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
}

std::string FormValue(const std::string& page, const char* name)
{
    const std::string key = std::string("<input name=\"") + name + "\"";
    const size_t input = page.find(key);
    if (input == std::string::npos)
        return "(none)";
    const size_t v = page.find("value=\"", input) + 7;
    return page.substr(v, page.find('"', v) - v);
}

TEST(WebServer, SplitQueryParametersKeepsTheTokensAfterTheFirstSeparator)
{
    struct Case {
        const char* request;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"GET /?qz=0.05&energy=708 HTTP/1.1", {"qz=0.05", "energy=708"}},
        {"GET / HTTP/1.0", {}},
        {"GET /page?epsilon=1e-4 HTTP/1.0", {"epsilon=1e-4"}},
        {"GET /?qz=0.2?energy=700 HTTP/1.0", {"qz=0.2?", "energy=700"}},
        {"GET /&qz=0.3 HTTP/1.0", {"qz=0.3"}},
        {"GET /?&&qz=1 HTTP/1.0", {"", "", "qz=1"}},
        {"GET /?qz=%20+1", {"qz=%20+1"}}, // no blank, no end of line: the text's end stops
        {"GET /", {}},
        {"GET", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tokens{"kept"};
        SplitQueryParameters(c.request, tokens);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(tokens, expected) << c.request;
    }
}

TEST(WebServer, PageParametersFromTheQuery)
{
    const PageParameters defaults{0.1, 5e-5, 600.0};
    struct Case {
        const char* request;
        PageParameters expected;
    };
    const Case cases[] = {
        {"GET /?qz=0.05&energy=708 HTTP/1.1", {0.05, 5e-5, 708.0}},
        {"GET / HTTP/1.0", {0.1, 5e-5, 600.0}},
        {"GET /page?epsilon=1e-4 HTTP/1.0", {0.1, 1e-4, 600.0}},
        {"GET /?qz=0.2?energy=700 HTTP/1.0", {0.2, 5e-5, 700.0}},
        {"GET /&qz=0.3 HTTP/1.0", {0.3, 5e-5, 600.0}},
        {"GET /?qz=1&qz=2 HTTP/1.0", {2.0, 5e-5, 600.0}},
        {"GET /?qz=abc&epsilon=&energy=x HTTP/1.0", {0.1, 5e-5, 600.0}},
        {"GET /?qz=nan&epsilon=inf&energy=nan HTTP/1.0", {0.1, 5e-5, 600.0}},
        {"GET /?qz=0.3&qz=-inf HTTP/1.0", {0.3, 5e-5, 600.0}},
        {"GET /?energy=0 HTTP/1.0", {0.1, 5e-5, 600.0}},
        {"GET /?energy=-708 HTTP/1.0", {0.1, 5e-5, 600.0}},
        {"GET /?energy=1e-320 HTTP/1.0", {0.1, 5e-5, 600.0}}, // no finite wavelength
        {"GET /?qz=-0.05&epsilon=-1 HTTP/1.0", {-0.05, -1.0, 600.0}},
        {"GET /?qz=1e-2x HTTP/1.0", {0.01, 5e-5, 600.0}},
        {"GET /?qz=%200.4 HTTP/1.0", {0.1, 5e-5, 600.0}}, // nothing is decoded
        {"POST /?qz=0.05 HTTP/1.0", {0.1, 5e-5, 600.0}},
        {"get /?qz=0.05 HTTP/1.0", {0.1, 5e-5, 600.0}},
        {"", {0.1, 5e-5, 600.0}},
    };
    for (const Case& c : cases) {
        const PageParameters p = ReadPageParameters(c.request, defaults);
        EXPECT_EQ(p.qz, c.expected.qz) << c.request;
        EXPECT_EQ(p.epsilon, c.expected.epsilon) << c.request;
        EXPECT_EQ(p.energy, c.expected.energy) << c.request;
    }
}

TEST(WebServer, PrintedRequestHasNoControlCharacters)
{
    EXPECT_EQ(PrintableRequest("GET / HTTP/1.0\r\nHost: x\r\n\r\n"), "GET / HTTP/1.0\nHost: x\n\n");
    EXPECT_EQ(PrintableRequest("a\x1b[2Jb\rc\td\x7f\n"), "a?[2Jb?c?d?\n");
}

TEST(WebServer, AnswersAGetRequestWithTheHeaderAndThePageAndKeepsTheValues)
{
    WebServerState server;
    server.state = ServerState();
    const Exchange first =
        Serve(server, {"GET /?qz=0.05&energy=708&epsilon=1e-4 HTTP/1.1\r\nHost: x\r\n\r\n"}, false);
    EXPECT_EQ(first.result, 0);
    ASSERT_GE(first.reply.size(), 78u);
    EXPECT_EQ(first.reply.substr(0, 78), kHeader);
    const std::string page = first.reply.substr(78);
    EXPECT_EQ(page.substr(0, 15), "<!DOCTYPE html ");
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    EXPECT_EQ(FormValue(page, "qz"), "0.05");
    EXPECT_EQ(FormValue(page, "epsilon"), "0.0001");
    EXPECT_EQ(FormValue(page, "energy"), "708");
    EXPECT_EQ(server.state.lambda, 12398.326 / 708.0);
    EXPECT_EQ(server.state.epsilon, 1e-4);

    // The next request without parameters: qz back to 0.1, epsilon and energy as left behind.
    const Exchange second = Serve(server, {"GET / HTTP/1.0\r\n\r\n"}, false);
    const std::string next = second.reply.substr(78);
    EXPECT_EQ(FormValue(next, "qz"), "0.1");
    EXPECT_EQ(FormValue(next, "epsilon"), "0.0001");
    EXPECT_EQ(FormValue(next, "energy"), "708");
    EXPECT_EQ(server.state.lambda, 12398.326 / 708.0);
}

TEST(WebServer, RequestsThatAreNotGetOrEmptyGetTheDefaults)
{
    struct Case {
        const char* name;
        std::vector<std::string> packets;
        bool closeAtOnce;
    };
    const Case cases[] = {
        {"POST", {"POST /?qz=0.05 HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc"}, false},
        {"peer closed at once", {}, true},
        {"malformed", {"\x01\x02 garbage\r\n\r\n"}, false},
        {"no header end, peer closed", {"GET /?qz=0.3"}, true},
    };
    for (const Case& c : cases) {
        WebServerState server;
        server.state = ServerState();
        const double lambda = server.state.lambda;
        const Exchange e = Serve(server, c.packets, c.closeAtOnce);
        EXPECT_EQ(e.result, 0) << c.name;
        ASSERT_GE(e.reply.size(), 78u) << c.name;
        EXPECT_EQ(e.reply.substr(0, 78), kHeader) << c.name;
        const std::string page = e.reply.substr(78);
        const std::string qz = std::string(c.name) == "no header end, peer closed" ? "0.3" : "0.1";
        EXPECT_EQ(FormValue(page, "qz"), qz) << c.name;
        EXPECT_EQ(FormValue(page, "energy"), "600") << c.name;
        EXPECT_EQ(server.state.lambda, lambda) << c.name; // exactly its own value
    }
}

TEST(WebServer, ARequestSplitOverPacketsIsReadToTheEndOfItsHeader)
{
    WebServerState server;
    server.state = ServerState();
    const Exchange e =
        Serve(server, {"GET /?qz=0.0", "5&energy=708 HTTP/1.0\r\nHost:", " x\r\n\r\n"}, false);
    EXPECT_EQ(e.result, 0);
    const std::string page = e.reply.substr(std::min<size_t>(78, e.reply.size()));
    EXPECT_EQ(FormValue(page, "qz"), "0.05");
    EXPECT_EQ(FormValue(page, "energy"), "708");
}

TEST(WebServer, AnIdleClientTimesOutWithoutChangingTheState)
{
    WebServerState server;
    server.state = ServerState();
    server.options.receiveTimeoutMs = 100;
    const CStateHandler before = server.state;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Nothing is sent and the client's side stays open: the receive times out.
    EXPECT_EQ(HandleHttpRequest(server, pair[1]), -1);
    EXPECT_TRUE(server.state == before);
    // The server closed its side.
    SetTimeouts(pair[0], 10);
    char byte;
    EXPECT_EQ(recv(pair[0], &byte, 1, 0), 0);
    close(pair[0]);
}

TEST(WebServer, AnOversizedRequestIsCutAtItsLimit)
{
    WebServerState server;
    server.state = ServerState();
    // A request line longer than the receive limit, without an end: the first 65535 bytes are the
    // request, the rest is never read as a request.
    std::string request = "GET /?qz=0.25&x=" + std::string(70000, 'a') + " HTTP/1.0\r\n\r\n";
    const Exchange e = Serve(server, {request}, false);
    EXPECT_EQ(e.result, 0);
    const std::string page = e.reply.substr(std::min<size_t>(78, e.reply.size()));
    EXPECT_EQ(FormValue(page, "qz"), "0.25");
}

// The reply to a small page is the one recorded when the server built each page whole before
// sending it, byte for byte.
TEST(WebServer, TheReplyIsTheRecordedOneByteForByte)
{
    WebServerState server;
    server.state = pagefixture::RecordedState();
    const Exchange e = Serve(server, {"GET /?qz=0.05 HTTP/1.1\r\nHost: x\r\n\r\n"}, false);
    EXPECT_EQ(e.result, 0);
    const std::string recorded = pagefixture::RecordedReply();
    ASSERT_GT(recorded.size(), 6000u);
    EXPECT_EQ(e.reply, recorded);
}

// Everything up to the end of the connection. `end`: 0 when the connection ended in order, else
// the error of the receive that ended it (ECONNRESET for a reset, EAGAIN when the socket's receive
// timeout passed without a byte).
std::string ReadToEndOfConnection(int socket, int& end)
{
    std::string reply;
    std::vector<char> buffer(64 << 10);
    for (;;) {
        const ssize_t n = recv(socket, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            end = n == 0 ? 0 : errno;
            return reply;
        }
        reply.append(buffer.data(), size_t(n));
    }
}

// A TCP connection over the loopback address, where a reset reaches the client (on a Unix socket
// pair a reset looks like an orderly end): the client's end, its receive buffer `receiveBytes`
// when not 0 and its timeouts 10 s (scaled), and the accepted server's end.
void ConnectOverLoopback(int& client, int& server, int receiveBytes = 0)
{
    client = server = -1;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    client = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBytes > 0)
        setsockopt(client, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    server = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(server, 0);
    SetTimeouts(client, 10);
}

using PieceSink = std::function<bool(const std::string&)>;

// The reply follows the page's writer piece by piece: the header goes before the first piece; a
// whole page ends with an orderly close, one that fails after its first piece with a reset after
// the pieces sent, so that the client cannot take it for a whole page; one that fails before its
// first piece gets nothing.
TEST(WebServer, TheReplyIsSentAsThePageIsWritten)
{
    struct Case {
        const char* name;
        std::function<void(const PieceSink&)> write;
        bool built;
        std::string reply;
        int end; // 0: orderly close
    };
    const Case cases[] = {
        {"whole",
         [](const PieceSink& piece) {
             piece("<first/>");
             piece("<second/>");
         },
         true, kHeader + "<first/><second/>", 0},
        {"fails after the first piece",
         [](const PieceSink& piece) {
             piece("<first/>");
             throw std::runtime_error("no memory");
         },
         false, kHeader + "<first/>", ECONNRESET},
        {"fails before a piece", [](const PieceSink&) { throw std::bad_alloc(); }, false, "", 0},
    };
    for (const Case& c : cases) {
        int client = -1;
        int connection = -1;
        ASSERT_NO_FATAL_FAILURE(ConnectOverLoopback(client, connection));
        bool built = !c.built;
        std::thread serving([&] {
            built = SendReply(connection, c.write, std::chrono::steady_clock::now() + 1s, 100,
                              WebServerOptions{}.sendTimeoutMs);
        });
        int end = -1;
        const std::string reply = ReadToEndOfConnection(client, end);
        close(client);
        serving.join();
        EXPECT_EQ(built, c.built) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
        EXPECT_EQ(end, c.end) << c.name << ": " << std::strerror(end);
    }
}

// A client over the loopback address that reads a reply at a pace: `bytes` in every `tick`, what
// a late tick missed (a busy machine) made up at once, so that it reads that many in every stretch
// of a tick. Its receive buffer and the server's send buffer are `buffers` bytes each, or the
// system's (which grows them as it likes) when 0.
struct PacedClient {
    std::size_t bytes;
    std::chrono::milliseconds tick;
    int buffers;
    std::chrono::milliseconds slowFor{0}; // then it reads as quickly as it can; 0: never
};

// How a reply to a paced client went: what the client read and how the connection ended for it
// (0 in order, else the error of the receive; -1 while still open when it gave up), and on the
// server's side SendReply's result, the pieces the page's writer was asked for and the time from
// SendReply's call to its return.
struct PacedReply {
    std::string reply;
    int end = -1;
    bool built = false;
    int pieces = 0;
    std::chrono::steady_clock::duration sending{};
};

// The reply's page has `pieceCount` pieces of kSendProgressBytes, piece i made of the letter
// 'a' + i % 26. The client reads until the connection ends or, when `untilTheServerReturns`, until
// SendReply has returned (for a client whose buffer would take minutes to read down to the
// reset); it gives up after 30 s (scaled).
PacedReply SendToAPacedClient(const PacedClient& pace, int pieceCount, int sendTimeoutMs,
                              bool untilTheServerReturns)
{
    PacedReply out;
    int client = -1;
    int connection = -1;
    ConnectOverLoopback(client, connection, pace.buffers);
    if (client < 0 || connection < 0)
        return out;
    if (pace.buffers > 0)
        setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &pace.buffers, sizeof pace.buffers);
    std::atomic<int> pieces{0};
    std::atomic<bool> returned{false};
    std::thread serving([&] {
        const auto start = std::chrono::steady_clock::now();
        out.built = SendReply(
            connection,
            [&](const PieceSink& send) {
                for (int i = 0; i < pieceCount; ++i) {
                    ++pieces;
                    if (!send(std::string(kSendProgressBytes, char('a' + i % 26))))
                        return;
                }
            },
            std::chrono::steady_clock::now() + 1s, 100, sendTimeoutMs);
        out.sending = std::chrono::steady_clock::now() - start;
        returned = true;
    });
    std::vector<char> buffer(64 << 10);
    const auto start = std::chrono::steady_clock::now();
    const auto giveUp = start + ScaledBound(30s);
    std::size_t due = 0;
    for (auto tick = start; out.end == -1 && !(untilTheServerReturns && returned) &&
                            std::chrono::steady_clock::now() < giveUp;
         tick += pace.tick) {
        std::this_thread::sleep_until(tick);
        const auto now = std::chrono::steady_clock::now();
        due = pace.slowFor.count() > 0 && now - start >= pace.slowFor
                  ? std::size_t(-1)
                  : pace.bytes * std::size_t((now - start) / pace.tick + 1);
        while (out.reply.size() < due) {
            const std::size_t want = std::min(buffer.size(), due - out.reply.size());
            const ssize_t n = recv(client, buffer.data(), want, 0);
            if (n > 0) {
                out.reply.append(buffer.data(), size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            out.end = n == 0 ? 0 : errno;
            break;
        }
    }
    close(client); // a server still sending fails now and stops
    serving.join();
    out.pieces = pieces;
    return out;
}

// Whether the reply is the header and then the pieces of SendToAPacedClient's page in order (all
// of them or the first part of them).
bool IsThePacedPage(const std::string& reply)
{
    if (reply.compare(0, kHeader.size(), kHeader) != 0)
        return false;
    for (std::size_t i = kHeader.size(); i < reply.size(); ++i)
        if (reply[i] != char('a' + ((i - kHeader.size()) / kSendProgressBytes) % 26))
            return false;
    return true;
}

// For every send timeout spent waiting a client must take kSendProgressBytes of the reply: one
// that does, also in short bursts through small buffers or through the system's buffers at one
// and a half times that, gets the whole reply and its orderly end (the latter reads at that pace
// for three send timeouts, then as quickly as it can, so that the test does not wait for the
// megabytes that the server's send buffer takes in ahead of it). One that reads a kilobyte
// now and then is cut with a reset while it still reads, although every read lets the server's
// sends go on (its buffers are small, so that a kilobyte taken makes room); cut at the timeout
// of a single send, the trickle would hold the server for the whole page, here 400 pieces at
// 20 KB a second.
TEST(WebServer, AClientMustTakeAPieceOfTheReplyInEachSendTimeout)
{
    // Scaled: a busy machine must not hold up a client that keeps the pace for a whole timeout.
    const int sendTimeoutMs = int(ScaledBound(500ms).count());
    const auto timeout = std::chrono::milliseconds(sendTimeoutMs);
    struct Case {
        const char* name;
        PacedClient pace;
        int pieceCount;
        bool whole;
    };
    const Case cases[] = {
        {"a kilobyte in every tenth of the timeout, small buffers",
         {1024, timeout / 10, 4096},
         400,
         false},
        {"a piece in every quarter of the timeout, small buffers",
         {kSendProgressBytes, timeout / 4, 4096},
         16,
         true},
        {"one and a half pieces in every timeout, the system's buffers",
         {kSendProgressBytes * 3 / 200, timeout / 100, 0, timeout * 3},
         400,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PacedReply r = SendToAPacedClient(c.pace, c.pieceCount, sendTimeoutMs, false);
        EXPECT_TRUE(r.built);
        EXPECT_TRUE(IsThePacedPage(r.reply));
        if (c.whole) {
            EXPECT_EQ(r.end, 0) << (r.end == -1 ? "still sending" : std::strerror(r.end));
            EXPECT_EQ(r.reply.size(), kHeader.size() + c.pieceCount * kSendProgressBytes);
        } else {
            EXPECT_EQ(r.end, ECONNRESET) << (r.end == -1 ? "still sending" : std::strerror(r.end));
            EXPECT_LT(r.pieces, c.pieceCount);
            EXPECT_GE(r.reply.size(), kHeader.size());
        }
    }
}

// A client that reads a kilobyte in every tenth of the send timeout through the system's buffers,
// which grow while it is slow: what the server's send buffer took meanwhile has not reached the
// client and buys it no time, so the server gives the reply up within two and a half send
// timeouts of its start (about two, what the client's receive buffer took in ahead of it; counted
// as what reached the client, the bytes that the send buffer took would buy it a third) and stops
// the page's writer. The client's buffer holds more than it would read in minutes, so the
// server's side is watched, not the reset.
TEST(WebServer, ASlowClientIsGivenUpHoweverTheSendBufferGrows)
{
    const int sendTimeoutMs = 500;
    const int pieceCount = 400;
    const PacedReply r = SendToAPacedClient({1024, 50ms, 0}, pieceCount, sendTimeoutMs, true);
    EXPECT_TRUE(r.built);
    EXPECT_LT(r.pieces, pieceCount);
    EXPECT_LT(r.sending, ScaledBound(std::chrono::milliseconds(sendTimeoutMs * 5 / 2)))
        << std::chrono::duration_cast<std::chrono::milliseconds>(r.sending).count() << " ms";
    EXPECT_TRUE(IsThePacedPage(r.reply));
}

// A client that has gone takes no more pieces: the writer is told to stop at the first piece that
// cannot be sent, so a page of a million rows is not written (or waited for) in vain.
TEST(WebServer, APageForAClientThatHasGoneIsNotWrittenFurther)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    close(pair[0]);
    int pieces = 0;
    bool stopped = false;
    const std::string piece(64 << 10, 'x');
    EXPECT_TRUE(SendReply(
        pair[1],
        [&](const PieceSink& send) {
            while (!stopped && pieces < 1000) {
                ++pieces;
                stopped = !send(piece);
            }
        },
        std::chrono::steady_clock::now() + 1s, 100, WebServerOptions{}.sendTimeoutMs));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(pieces, 1);
}

// A server of our own on a port the system chooses, on the loopback address.
class LoopbackServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.state = ServerState();
        server.options.port = 0;
        server.options.receiveTimeoutMs = receiveTimeoutMs;
        server.options.sendTimeoutMs = sendTimeoutMs;
        thread = std::thread([this] { RunWebServer(server); });
        WaitForSetup(server);
        ASSERT_EQ(server.setup, 1);
        port = server.port;
    }
    void TearDown() override
    {
        // The server ends by itself when its listening socket stops accepting.
        const int listener = server.listener;
        if (listener >= 0)
            shutdown(listener, SHUT_RDWR);
        if (thread.joinable())
            thread.join();
    }

    // A client, its receive buffer `receiveBytes` when not 0.
    int Connect(int receiveBytes = 0)
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBytes > 0)
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        SetTimeouts(s, 10);
        return s;
    }
    // A client with a small receive buffer that asks for the page of a film sliced into 20,901
    // slices (29 MB) and reads its header: the page's rows are being written and sent when it has
    // arrived. The client's socket.
    int AskForAPageOfManySlices()
    {
        {
            std::lock_guard<std::mutex> guard(server.lock);
            server.state = pagefixture::FilmState("2000", true);
        }
        const int s = Connect(4096);
        SetTimeouts(s, 60); // the slices are built before the header is sent
        WriteAll(s, "GET /?qz=0.05 HTTP/1.0\r\n\r\n");
        std::string header(kHeader.size(), '\0');
        const ssize_t n = recv(s, header.data(), header.size(), MSG_WAITALL);
        EXPECT_EQ(n, ssize_t(header.size()));
        EXPECT_EQ(header, kHeader);
        return s;
    }
    std::string Request(const std::string& text)
    {
        const int s = Connect();
        WriteAll(s, text);
        const std::string reply = ReadToEnd(s);
        close(s);
        return reply;
    }

    WebServerState server;
    std::thread thread;
    int port = 0;
    int receiveTimeoutMs = 200;
    int sendTimeoutMs = WebServerOptions{}.sendTimeoutMs;
};

// The same server with the receive timeout it has in use (2 s), longer than a second.
class LoopbackServerWithUsualTimeout : public LoopbackServer
{
public:
    LoopbackServerWithUsualTimeout() { receiveTimeoutMs = WebServerOptions{}.receiveTimeoutMs; }
};

TEST_F(LoopbackServerWithUsualTimeout, ASlowClientHoldsTheServerNoLongerThanTheDeadline)
{
    // A client that sends its request a byte a second, for 30 s (scaled; far beyond the deadline):
    // each byte arrives within the receive timeout, so only the deadline over the whole request
    // ends it.
    const std::string slowStart = "GET /?qz=0.03&x=";
    const std::string slowBytes =
        slowStart + std::string(std::size_t(ScaledSeconds(30)) - slowStart.size(), 'a');
    std::atomic<bool> stop{false};
    std::atomic<bool> streamEnded{false};
    const int slow = Connect();
    std::thread sender([&] {
        for (size_t i = 0; i < slowBytes.size() && !stop; ++i) {
            if (send(slow, slowBytes.data() + i, 1, MSG_NOSIGNAL) != 1)
                break;
            for (int tick = 0; tick < 10 && !stop; ++tick)
                std::this_thread::sleep_for(100ms);
        }
        streamEnded = true;
    });
    std::this_thread::sleep_for(ScaledBound(300ms)); // the server is inside the slow request now
    const std::string reply = Request("GET /?qz=0.07 HTTP/1.0\r\n\r\n");
    const bool answeredWhileTheSlowClientStillSent = !streamEnded;
    stop = true;
    sender.join();
    close(slow);
    EXPECT_EQ(FormValue(reply, "qz"), "0.07");
    EXPECT_TRUE(answeredWhileTheSlowClientStillSent);
    // The server goes on serving.
    EXPECT_EQ(FormValue(Request("GET /?qz=0.09 HTTP/1.0\r\n\r\n"), "qz"), "0.09");
}

// The same server with a short send timeout.
class LoopbackServerWithShortSendTimeout : public LoopbackServer
{
public:
    LoopbackServerWithShortSendTimeout() { sendTimeoutMs = 300; }
};

// A client that stops reading after the header of a large page has the page cut with a reset
// once the send timeout has passed: it reads what had reached it and then gets the error, not an
// end that looks like the end of a whole page.
TEST_F(LoopbackServerWithShortSendTimeout, AClientThatStopsReadingHasThePageCutWithAReset)
{
    const int s = AskForAPageOfManySlices();
    // The client reads nothing until the connection has ended, for at most 30 s (scaled).
    pollfd ended{s, POLLRDHUP, 0};
    const auto giveUp = std::chrono::steady_clock::now() + ScaledBound(30s);
    while (std::chrono::steady_clock::now() < giveUp && ended.revents == 0)
        poll(&ended, 1, 100);
    int end = -1;
    const std::string rest = ReadToEndOfConnection(s, end);
    close(s);
    EXPECT_EQ(end, ECONNRESET) << std::strerror(end);
    EXPECT_EQ(rest.substr(0, 15), "<!DOCTYPE html ");
    EXPECT_EQ(rest.find("</html>"), std::string::npos);
}

// The same server with a send timeout far beyond the tests' bounds.
class LoopbackServerWithLongSendTimeout : public LoopbackServer
{
public:
    LoopbackServerWithLongSendTimeout() { sendTimeoutMs = int(ScaledBound(120s).count()); }
};

// The state is free while a page's rows are sent: a client that has stopped reading after the
// header of a large page does not keep the server's state (and StartWebserver, which replaces it)
// waiting. The reply is still open: the client then reads on and gets the whole page, which ends
// in order.
TEST_F(LoopbackServerWithLongSendTimeout, TheStateIsFreeWhileAPageIsSent)
{
    const int s = AskForAPageOfManySlices();
    bool taken = false;
    const auto giveUp = std::chrono::steady_clock::now() + ScaledBound(10s);
    while (!(taken = server.lock.try_lock()) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    if (taken)
        server.lock.unlock();
    EXPECT_TRUE(taken);
    int end = -1;
    const std::string rest = ReadToEndOfConnection(s, end);
    close(s);
    EXPECT_EQ(end, 0) << std::strerror(end);
    // The whole page: a row for each of the film's slices (each ends with the line "</tr>"), and
    // the page's end.
    std::size_t rows = 0;
    for (std::size_t at = rest.find("\n</tr>\n"); at != std::string::npos;
         at = rest.find("\n</tr>\n", at + 1))
        ++rows;
    EXPECT_EQ(rows, 20901u);
    EXPECT_EQ(rest.substr(0, 15), "<!DOCTYPE html ");
    EXPECT_EQ(rest.substr(std::max<std::size_t>(rest.size(), 31) - 31),
              "</tr>\n</table>\n</body>\n</html>\n");
}

TEST_F(LoopbackServer, AnswersOnTheLoopbackAddress)
{
    const std::string reply = Request("GET /?qz=0.05&energy=708 HTTP/1.1\r\n\r\n");
    ASSERT_GE(reply.size(), 78u);
    EXPECT_EQ(reply.substr(0, 78), kHeader);
    EXPECT_EQ(FormValue(reply, "qz"), "0.05");
    std::lock_guard<std::mutex> guard(server.lock);
    EXPECT_EQ(server.state.lambda, 12398.326 / 708.0);
}

TEST_F(LoopbackServer, EpsilonFromOneRequestStaysForTheNext)
{
    Request("GET /page?epsilon=1e-4 HTTP/1.0\r\n\r\n");
    const std::string reply = Request("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(FormValue(reply, "epsilon"), "0.0001");
}

TEST_F(LoopbackServer, NoClientStopsTheServer)
{
    // A client that resets its connection at once.
    {
        const int s = Connect();
        const linger reset{1, 0};
        setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(s);
    }
    // A client that resets in the middle of its request.
    {
        const int s = Connect();
        WriteAll(s, "GET /?qz=");
        const linger reset{1, 0};
        setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(s);
    }
    // A client that connects and sends nothing, still connected while the next one asks.
    const int idle = Connect();
    EXPECT_EQ(FormValue(Request("GET /?qz=0.07 HTTP/1.0\r\n\r\n"), "qz"), "0.07");
    close(idle);
    // A malformed request is answered with the defaults.
    EXPECT_EQ(Request("\x16\x03\x01 not http\r\n\r\n").substr(0, 78), kHeader);
    EXPECT_EQ(FormValue(Request("GET /?qz=0.09 HTTP/1.0\r\n\r\n"), "qz"), "0.09");
}

// A script that never ends is stopped at the page's time limit: its request is answered with the
// script's failure and the next request, waiting meanwhile, is served. The script loops only at
// the epsilon of the first request.
TEST_F(LoopbackServer, ALoopingScriptHoldsTheServerNoLongerThanItsTimeLimit)
{
    {
        std::lock_guard<std::mutex> guard(server.lock);
        server.state.scriptline.Add(CString("if epsilon > 5e-4 then"));
        server.state.scriptline.Add(CString("  while true do end"));
        server.state.scriptline.Add(CString("end"));
    }
    const int waitSeconds = int(kPageScriptTimeLimit.count()) + 30; // a generous margin, scaled
    std::string first;
    std::thread looping([&] {
        const int s = Connect();
        SetTimeouts(s, waitSeconds);
        WriteAll(s, "GET /?qz=0.03&epsilon=1e-3 HTTP/1.0\r\n\r\n");
        first = ReadToEnd(s);
        close(s);
    });
    std::this_thread::sleep_for(ScaledBound(300ms)); // the server runs the looping script now
    const int s = Connect();
    SetTimeouts(s, waitSeconds);
    WriteAll(s, "GET /?qz=0.07&epsilon=1e-5 HTTP/1.0\r\n\r\n");
    const std::string next = ReadToEnd(s);
    close(s);
    looping.join();
    if (next.empty()) {
        // The server thread is still inside the script and cannot be joined.
        ADD_FAILURE() << "the request after the looping script was not answered";
        std::_Exit(1);
    }
    EXPECT_NE(first.find("</form>\nError: Script Execution<br/>the script ran longer than " +
                         std::to_string(kPageScriptTimeLimit.count()) +
                         " seconds<br></body></html>"),
              std::string::npos)
        << first;
    EXPECT_EQ(FormValue(next, "qz"), "0.07");
    EXPECT_NE(next.find("<tr height="), std::string::npos) << next;
    EXPECT_EQ(next.find("Error: Script"), std::string::npos) << next;
}

// A sample that cannot be sliced (more slices than the cap, or a walk that cannot advance) ends
// its page after the form with the reason, instead of an empty table; the next request, whose
// script leaves a sample that can be sliced, gets its rows. The script breaks the slicing only at
// the epsilon of the first request.
TEST_F(LoopbackServer, ASampleThatCannotBeSlicedEndsThePageWithTheReason)
{
    struct Case {
        const char* line; // the script line that breaks the slicing
        std::string reason;
    };
    const Case cases[] = {
        {"thickness[1] = (epsilon > 5e-4) and 200000 or 200",
         "Error: the layer segmentation would need more than 1000000 slices; raise "
         "minlayerthickness or maxlayerthickness, or lower gradientscale"},
        {"sigma[0] = (epsilon > 5e-4) and 1e20 or 3",
         "Error: the layer segmentation cannot advance: its slices would be too thin to change "
         "the heights they start from; lower the roughnesses or thicknesses that reach so far"},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> guard(server.lock);
            server.state = pagefixture::FilmState("200", true);
            server.state.scriptline.Add(CString(c.line));
        }
        const std::string refused = Request("GET /?qz=0.05&epsilon=1e-3 HTTP/1.0\r\n\r\n");
        const size_t form = refused.find("</form>\n");
        ASSERT_NE(form, std::string::npos) << c.line << "\n" << refused;
        EXPECT_EQ(refused.substr(form + 8), c.reason + "<br></body></html>") << c.line;
        const std::string next = Request("GET /?qz=0.05&epsilon=1e-5 HTTP/1.0\r\n\r\n");
        EXPECT_EQ(FormValue(next, "epsilon"), "1e-05") << c.line;
        EXPECT_NE(next.find("<tr height="), std::string::npos) << c.line;
        EXPECT_EQ(next.find("Error:"), std::string::npos) << c.line;
        ASSERT_GT(next.size(), 31u) << c.line;
        EXPECT_EQ(next.substr(next.size() - 31), "</tr>\n</table>\n</body>\n</html>\n") << c.line;
    }
}

// Everything up to the end of the connection, read until `givenUp` holds at the latest (checked
// every 100 ms); empty when it held first.
std::string ReadToEndUnless(int socket, const std::function<bool()>& givenUp)
{
    std::string reply;
    char buffer[4096];
    for (;;) {
        if (givenUp())
            return {}; // not answered in time
        pollfd ready{socket, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return reply;
        reply.append(buffer, size_t(n));
    }
}

// A script that escapes the time limit by another way than a plain loop: the epsilon of the
// first request makes it run, and the text its reply ends with.
struct EscapingScript {
    const char* name;
    const char* line;
    std::string failure;
    // Another limit that may end the script first: a doubling string meets the memory bound
    // within the time limit on a quick build, the time limit first on a slow one.
    std::string otherFailure = {};
};

const std::string kTimeFailure =
    "the script ran longer than " + std::to_string(kPageScriptTimeLimit.count()) + " seconds";

// The page's text of a failure message of `count` double quotes: the first kPageMessageBytes of
// them, escaped, and the length.
std::string CutQuotes(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < kPageMessageBytes; ++i)
        text += "&quot;";
    return text + "... (" + std::to_string(count) + " characters)";
}

const EscapingScript kEscapingScripts[] = {
    {"HandlerLoopsAfterAnError",
     "xpcall(function() error('x') end, function(e) while true do end end)",
     "the script ran longer than " + std::to_string(kPageScriptTimeLimit.count()) + " seconds"},
    {"HandlerLoopsAfterALoop",
     "xpcall(function() while true do end end, function(e) while true do end end)",
     "the script ran longer than " + std::to_string(kPageScriptTimeLimit.count()) + " seconds"},
    {"StringDoubles", "local s = 'x' while true do s = s .. s end",
     "the script needed more than " + std::to_string(kPageScriptMemoryLimit >> 20) +
         " MB of memory",
     kTimeFailure},
    // Ways around the limits that an unlimited script has; each script goes on when its way is
    // closed, and the time limit ends it.
    {"HookRemoved", "pcall(function() debug.sethook() end) while true do end", kTimeFailure},
    {"HookOfACoroutineRemoved",
     "local co = coroutine.create(function() while true do end end) "
     "pcall(function() debug.sethook(co) end) coroutine.resume(co)",
     kTimeFailure},
    {"RegistryCleared",
     "pcall(function() local r = debug.getregistry() for k in pairs(r) do r[k] = nil end end) "
     "while true do end",
     kTimeFailure},
    {"FinaliserOfAnArray",
     "pcall(function() getmetatable(thickness).__gc = function() while true do end end end) "
     "while true do end",
     kTimeFailure},
    {"FinaliserOfAFile",
     "pcall(function() getmetatable(io.stdout).__gc = function() while true do end end end) "
     "while true do end",
     kTimeFailure},
    {"InterpretersOwnXpcall",
     "pcall(function() package.loadlib('liblua5.1.so.0', 'luaopen_base')() end) "
     "xpcall(function() error('x') end, function(e) while true do end end)",
     kTimeFailure},
    {"LongLibraryCalls", "local rep = string.rep for i = 1, 1e9 do rep('', 2^24) end",
     kTimeFailure},
    // A failure message of 4 MB, cut on the page to its first kPageMessageBytes: the cut does not
    // depend on the message's size, and 4 MB are made well within the time limit in every build.
    {"HugeMessage", "local s = string.rep('\"', 2^20) error(s .. s .. s .. s, 0)",
     CutQuotes(std::size_t(1) << 22)},
};

void PrintTo(const EscapingScript& c, std::ostream* out)
{
    *out << c.name;
}

class LoopbackServerWithEscapingScript : public LoopbackServer,
                                         public ::testing::WithParamInterface<EscapingScript>
{
};

// The request after one whose script tries to escape the time limit is answered, and the first
// request's reply names the limit that ended its script. A script that escapes spins on and holds
// the server for ever, using processor time all the while: the test gives up once the process
// has used the time limit and a margin of 10 s (scaled to the build, see TimeScale.h) of
// processor time since the first request, which a busy machine does not shorten as it would a
// wall-clock bound (doubling a string up to the memory limit takes seconds of work under the
// sanitizers, and much longer on a busy machine; the time limit cannot end that single long
// step). A server that stops without spinning is caught by a wall-clock guard of two minutes,
// scaled.
TEST_P(LoopbackServerWithEscapingScript, HoldsTheServerNoLongerThanTheTimeLimit)
{
    {
        std::lock_guard<std::mutex> guard(server.lock);
        server.state.scriptline.Add(CString("if epsilon > 5e-4 then"));
        server.state.scriptline.Add(CString(GetParam().line));
        server.state.scriptline.Add(CString("end"));
    }
    const auto sent = std::chrono::steady_clock::now();
    const auto usedBefore = ProcessorTimeUsed();
    const auto processorBound = kPageScriptTimeLimit + ScaledBound(10s);
    const auto wallBound = ScaledBound(2min);
    const auto givenUp = [&] {
        return ProcessorTimeUsed() - usedBefore > processorBound ||
               std::chrono::steady_clock::now() - sent > wallBound;
    };
    std::string first;
    std::thread escaping([&] {
        const int s = Connect();
        SetTimeouts(s, 120); // as the wall-clock guard: answered before the next request
        WriteAll(s, "GET /?qz=0.03&epsilon=1e-3 HTTP/1.0\r\n\r\n");
        first = ReadToEnd(s);
        close(s);
    });
    std::this_thread::sleep_for(ScaledBound(300ms)); // the server runs the escaping script now
    const int s = Connect();
    WriteAll(s, "GET /?qz=0.07&epsilon=1e-5 HTTP/1.0\r\n\r\n");
    const std::string next = ReadToEndUnless(s, givenUp);
    close(s);
    if (next.empty()) {
        // The server thread is still inside the script and cannot be joined.
        ADD_FAILURE() << "the request after the escaping script was not answered in time";
        std::_Exit(1);
    }
    escaping.join();
    const auto ends = [&first](const std::string& failure) {
        return !failure.empty() && first.find("</form>\nError: Script Execution<br/>" + failure +
                                              "<br></body></html>") != std::string::npos;
    };
    EXPECT_TRUE(ends(GetParam().failure) || ends(GetParam().otherFailure)) << first;
    EXPECT_EQ(FormValue(next, "qz"), "0.07");
    EXPECT_NE(next.find("<tr height="), std::string::npos) << next;
    EXPECT_EQ(next.find("Error: Script"), std::string::npos) << next;
}

INSTANTIATE_TEST_SUITE_P(Scripts, LoopbackServerWithEscapingScript,
                         ::testing::ValuesIn(kEscapingScripts),
                         [](const ::testing::TestParamInfo<EscapingScript>& info) {
                             return std::string(info.param.name);
                         });

TEST(WebServer, ListensOnTheLoopbackAddressOnly)
{
    WebServerState server;
    server.state = ServerState();
    server.options.port = 0;
    std::thread thread([&] { RunWebServer(server); });
    WaitForSetup(server);
    ASSERT_EQ(server.setup, 1);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(server.listener, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    shutdown(server.listener, SHUT_RDWR);
    thread.join();
    EXPECT_EQ(server.listener, -1);
}

// The driver program: two state files, the second handed over while the server runs.
class DriverProcess
{
public:
    // `environment`: entries "NAME=value" that replace or join this process's environment.
    explicit DriverProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = {})
    {
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& own : environment)
                replaced = replaced ||
                           own.substr(0, own.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
            if (!replaced)
                envp.push_back(*e);
        }
        for (const std::string& own : environment)
            envp.push_back(const_cast<char*>(own.c_str()));
        envp.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(OMBRIX_WEBSERVER_DRIVER));
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, OMBRIX_WEBSERVER_DRIVER, &actions, nullptr, argv.data(),
                        envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output = out[0];
    }
    ~DriverProcess()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (output >= 0)
            close(output);
    }
    // Reads the driver's output until it contains every text, for at most 20 s (scaled).
    bool WaitFor(const std::vector<std::string>& texts)
    {
        const auto deadline = std::chrono::steady_clock::now() + ScaledBound(20s);
        for (;;) {
            bool all = true;
            for (const std::string& t : texts)
                all = all && text.find(t) != std::string::npos;
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p{output, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = read(output, buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                text.append(buffer, size_t(n));
            }
        }
    }
    int Port() const
    {
        const size_t at = text.find("Listening on Port ");
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 18);
    }

    pid_t pid = -1;
    int output = -1;
    std::string text;
};

TEST(WebServerDriver, SecondStateReplacesTheFirstAndThePageShowsIt)
{
    char folder[] = "/tmp/ombrix-webserver-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string first = std::string(folder) + "/first.all";
    const std::string second = std::string(folder) + "/second.all";
    CStateHandler a = ServerState("FirstFile");
    a.lambda = 12398.326 / 708.0;
    a.scriptline.Add(CString("x = 1"));
    ASSERT_TRUE(WriteStateFile(a, first.c_str()));
    ASSERT_TRUE(WriteStateFile(ServerState("SecondFile"), second.c_str()));

    std::string reply;
    std::string printed;
    {
        DriverProcess driver(
            {"--port", "0", "--seconds", std::to_string(ScaledSeconds(60)), first, second});
        ASSERT_GT(driver.pid, 0);
        ASSERT_TRUE(driver.WaitFor({"Listening on Port ", "all states handed over\n"}))
            << driver.text;
        const int port = driver.Port();
        ASSERT_GT(port, 0);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        SetTimeouts(s, 10);
        WriteAll(s, "GET /?qz=0.05 HTTP/1.0\r\n\r\n");
        reply = ReadToEnd(s);
        close(s);
        driver.WaitFor({"Connection from 127.0.0.1\n"});
        printed = driver.text;
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
    rmdir(folder);

    EXPECT_EQ(reply.substr(0, 78), kHeader);
    EXPECT_NE(reply.find("SecondFile"), std::string::npos);
    EXPECT_EQ(reply.find("FirstFile"), std::string::npos);
    const std::string firstSummary = "energy = 708.000000\n"
                                     "epsilon = 0.000050\n"
                                     "segmentation model = 2\n"
                                     "layer segmentation mode = 0\n"
                                     "magnetization mode = 0\n"
                                     "number of code lines = 1\n"
                                     "number of default code lines = 0\n"
                                     "code 0 = x = 1\n"
                                     "layer 0 = d=0.002000 b=0.000400\n"
                                     "layer 1 = d=0.000000 b=0.000000\n"
                                     "webserver null\n";
    const std::string secondSummary = "energy = 600.000000\n"
                                      "epsilon = 0.000050\n"
                                      "segmentation model = 2\n"
                                      "layer segmentation mode = 0\n"
                                      "magnetization mode = 0\n"
                                      "number of code lines = 0\n"
                                      "number of default code lines = 0\n"
                                      "layer 0 = d=0.002000 b=0.000400\n"
                                      "layer 1 = d=0.000000 b=0.000000\n"
                                      "webserver not null\n";
    // The server thread prints its "Listening on Port N. ..." line while the driver hands the
    // second state over, so the line may fall between two lines of that state's summary. Each
    // line is printed whole, so the summaries are read from the output without that one line.
    const size_t listening = printed.find("Listening on Port ");
    ASSERT_NE(listening, std::string::npos) << printed;
    EXPECT_TRUE(listening == 0 || printed[listening - 1] == '\n') << printed;
    const size_t listeningEnd = printed.find('\n', listening);
    ASSERT_NE(listeningEnd, std::string::npos) << printed;
    EXPECT_NE(printed.substr(listening, listeningEnd - listening)
                  .find("You can access the program via the URL http://127.0.0.1:"),
              std::string::npos)
        << printed;
    std::string summaries = printed;
    summaries.erase(listening, listeningEnd + 1 - listening);
    EXPECT_EQ(summaries.find("Listening on Port "), std::string::npos) << printed;
    EXPECT_NE(summaries.find(firstSummary), std::string::npos) << printed;
    EXPECT_NE(summaries.find(secondSummary), std::string::npos) << printed;
}

// The peak resident size of a process so far (VmHWM), in bytes; 0 when it cannot be read.
std::size_t PeakResidentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) << 10;
    return 0;
}

// A page of many slices is sent as it is built: it adds at most 100 MB to the server's peak beyond
// the slice system, so that the film 99000 Angstrom thick, sliced into 990,900 slices (a page of
// 1.4 GB), keeps the server process's peak below 800 MB. Under the sanitizers, several times
// slower, the film is 20000 Angstrom thick (200,901 slices) and the bound scaled to its slices;
// AddressSanitizer's quarantine, which holds freed memory back to catch its reuse, is turned off
// in the server process so that its peak is the program's own, and ThreadSanitizer's shadow
// memory is allowed for. The page's rows and length are those of the page the server built whole
// before it sent it.
TEST(WebServerDriver, APageOfManySlicesIsNeverHeldWhole)
{
#if defined(OMBRIX_TESTS_UNDER_ASAN) || defined(OMBRIX_TESTS_UNDER_TSAN)
    const std::string thickness = "20000";
    const std::size_t expectedRows = 200901;
    const std::size_t expectedPageBytes = 279740989;
#else
    const std::string thickness = "99000";
    const std::size_t expectedRows = 990900;
    const std::size_t expectedPageBytes = 1380209726;
#endif
    double bound = double(std::size_t(800) << 20) * double(expectedRows) / 990900.0;
#if defined(OMBRIX_TESTS_UNDER_TSAN)
    // ThreadSanitizer's shadow memory makes the server's peak about 4.5 times the program's own.
    bound *= 5.0;
#endif
    std::vector<std::string> environment;
#if defined(OMBRIX_TESTS_UNDER_ASAN)
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                          ":quarantine_size_mb=0");
#endif
    char folder[] = "/tmp/ombrix-webserver-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/film.all";
    ASSERT_TRUE(WriteStateFile(pagefixture::FilmState(thickness, true), file.c_str()));

    std::size_t peakBefore = 0;
    std::size_t peakAfter = 0;
    std::size_t bytes = 0;
    std::size_t rows = 0;
    std::string start;
    std::string end;
    bool ended = false;
    {
        DriverProcess driver({"--port", "0", "--seconds", std::to_string(ScaledSeconds(600)), file},
                             environment);
        ASSERT_GT(driver.pid, 0);
        ASSERT_TRUE(driver.WaitFor({"Listening on Port ", "all states handed over\n"}))
            << driver.text;
        peakBefore = PeakResidentBytes(driver.pid);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(driver.Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        SetTimeouts(s, 120); // the slices are built before the first byte
        WriteAll(s, "GET /?qz=0.05 HTTP/1.0\r\n\r\n");
        // Read and let go: the rows are counted as the lines "</tr>".
        std::vector<char> buffer(1 << 20);
        std::string line;
        for (;;) {
            const ssize_t n = recv(s, buffer.data(), buffer.size(), 0);
            ended = n == 0;
            if (n <= 0)
                break;
            const char* p = buffer.data();
            const char* const stop = p + n;
            if (start.size() < 100)
                start.append(p, std::min<std::size_t>(std::size_t(n), 100 - start.size()));
            end = (end + std::string(p, std::size_t(n)))
                      .substr(std::max<std::size_t>(end.size() + std::size_t(n), 100) - 100);
            while (p < stop) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', stop - p));
                if (lf == nullptr) {
                    line.append(p, stop);
                    break;
                }
                line.append(p, lf);
                rows += line == "</tr>";
                line.clear();
                p = lf + 1;
            }
            bytes += std::size_t(n);
        }
        close(s);
        peakAfter = PeakResidentBytes(driver.pid);
    }
    std::remove(file.c_str());
    rmdir(folder);

    EXPECT_TRUE(ended);
    EXPECT_EQ(start.substr(0, 78 + 15), kHeader + "<!DOCTYPE html ");
    EXPECT_EQ(end.substr(end.size() - 31), "</tr>\n</table>\n</body>\n</html>\n");
    EXPECT_EQ(rows, expectedRows);
    EXPECT_EQ(bytes, 78 + expectedPageBytes);
    ASSERT_GT(peakBefore, 0u);
    EXPECT_LT(double(peakAfter - peakBefore), bound)
        << "peak " << (peakAfter >> 20) << " MB, " << (peakBefore >> 20)
        << " MB before the request";
}

} // namespace
