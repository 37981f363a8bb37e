#pragma once

#include "engine/model/StateHandler.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The page server: one HTTP page, the consistency check, served on TCP port 8080 of the loopback
// address only. It has no login and every request runs the state's script and changes the
// server's state, so no other machine may reach it. One connection at a time: read one request,
// take qz, epsilon and energy from the query of a GET request, write epsilon and the wavelength
// of that energy into the server's state, send the header and the page, close.

constexpr int kWebServerPort = 8080;

// The reply header, 78 bytes: every line ends with a single line feed, an empty line ends it.
// No content length is sent; the end of the connection ends the page.
constexpr const char kWebServerReplyHeader[] =
    "HTTP/1.0 200 OK\nContent-type: text/xml; charset=UTF-8\nCache-Control:no-cache\n\n";

// The least part of a reply that a client must take for each send timeout spent waiting for it,
// one piece of the page, counted from the reply's first byte. What the client took is what its
// system has acknowledged, which runs up to a receive buffer's worth ahead of the client's reading
// and then follows it in steps of up to about this much: so a client starts with one and a half
// send timeouts of waiting, each piece taken buys one more, and it may have up to two in hand. A
// client that stopped reading, or takes a few bytes now and then, holds the server for about two
// send timeouts after its buffer filled, the next client waiting meanwhile.
constexpr std::size_t kSendProgressBytes = std::size_t(64) << 10;

// Largest request read, in bytes; the buffer has one more for the terminator.
constexpr int kMaxRequestBytes = 65535;

struct WebServerOptions {
    int port = kWebServerPort;   // 0 lets the system choose (the tests' servers)
    int receiveTimeoutMs = 2000; // bounds a client that connects and sends nothing
    // Bounds a client that stops reading or reads a few bytes now and then: for every this many
    // milliseconds spent waiting for the client, it must take kSendProgressBytes of the reply,
    // else the reply is cut (see kSendProgressBytes).
    int sendTimeoutMs = 5000;
    // Bounds the whole request from the accept: a client that sends a byte now and then would
    // restart every receive timeout and keep the next client waiting as long as it liked.
    int requestDeadlineMs = 4000;
};

// The server's own state and the lock that keeps its replacement out of a request.
struct WebServerState {
    std::mutex lock; // held while a request uses `state` and while StartWebserver replaces it
    CStateHandler state;
    WebServerOptions options;
    // Published by RunWebServer: the listening socket (-1 when none) and its port, and whether
    // the set-up ended: 0 not yet, 1 listening, -1 failed.
    std::atomic<int> listener{-1};
    std::atomic<int> port{0};
    std::atomic<int> setup{0};
};

// The process's page server: StartWebserver's first call creates its state and starts its thread
// with `options`; later calls replace the state between two requests and print
// "webserver not null". Prints the state's summary on standard output; always 0. The exported
// StartWebserver is this with the default options (port 8080).
int StartWebserverWith(const CStateHandler* state, const WebServerOptions& options);

// The server thread's body: RunWebServer on the server state.
void WebServerThread(WebServerState* server);

// Listens on 127.0.0.1 at the server's port and serves connections one after the other until
// accepting fails (a failed request ends its connection only). Set-up failures are reported on
// standard error ("socket() failed", "setsockopt", "bind() failed", "listen () failed").
void RunWebServer(WebServerState& server);

// Reads one request from the connected socket (up to the end of its header, at most
// kMaxRequestBytes, bounded by the receive timeout and by the request deadline counted from the
// call), answers it with the header and the page and closes the socket. A request that has not
// ended by the deadline is taken as it is, as after a receive timeout. 0 when answered; -1 when
// receiving failed (reset, timeout), reported as "recv() failed" on standard error; the socket is
// closed either way. A peer that closed without sending gets the page for the defaults.
// The state is held while the page takes what it needs from it; its rows are written after the
// state is given back and sent as they are written (see SendReply).
int HandleHttpRequest(WebServerState& server, int connection);

// Writes a page: hands its pieces in order to the function it is given, and stops when that
// returns false. Throws when the page cannot be built.
using PageWriter = std::function<void(const std::function<bool(const std::string&)>&)>;

// Sends the reply on the connection while `write` writes the page: the header before the page's
// first piece, then each piece as it comes, each in its own sends; once a send fails, or the
// client has taken less than kSendProgressBytes for each `sendTimeoutMs` of waiting for it (see
// kSendProgressBytes), the page is not written further. A whole reply ends with an orderly close
// (our side shut down, what the client still sends read away until `deadline`, each receive waiting
// at most `receiveTimeoutMs`). A page that fails before its first piece sends nothing and closes. A
// reply cut after its first byte, by a failure of the page or of the sends, ends the connection
// with a reset, so that the client sees an error and not a page that looks whole; the reason goes
// to standard error: "The consistency page could not be built", or "The page was cut: " and the
// failed send or what the client took in the waiting since it last took kSendProgressBytes. False
// when the page could not be built, else true.
bool SendReply(int connection, const PageWriter& write,
               std::chrono::steady_clock::time_point deadline, int receiveTimeoutMs,
               int sendTimeoutMs);

// Appends the query tokens of a request text beginning "GET /": the text from its sixth character
// up to the first blank, split at '?' and '&', the part before the first separator dropped.
// Nothing is decoded.
void SplitQueryParameters(const char* request, std::vector<std::string>& tokens);

// The page parameters of one request: qz (1/Angstrom), epsilon and energy (eV).
struct PageParameters {
    double qz;
    double epsilon;
    double energy;
};

// The parameters of a request text, starting from `defaults`: for a GET request every token
// "qz=", "epsilon=" and "energy=" in order. A value is read as the C library reads a decimal
// number (leading blanks skipped, reading stops at the first character that cannot continue
// it); a token whose value does not begin with a number, is not finite, or (energy) is not above
// 0 or gives no finite wavelength, is passed over.
PageParameters ReadPageParameters(const char* request, const PageParameters& defaults);

// The request text as it may go to a terminal: CR LF and LF end lines, every other control
// character becomes '?'.
std::string PrintableRequest(const char* request);
