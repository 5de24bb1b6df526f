/*
 * Runs a small HTTP responder on its own thread, handling one connection at a time. The serving
 * loop reads a request head, records it, and then answers, trickles or holds the connection
 * according to the mode. The canned response and the recorded requests are shared with the test's
 * thread under one mutex. A pipe ends the loop: its read end is polled alongside the sockets, so
 * the destructor can interrupt a wait. The helpers at the end pick header names and values out of
 * a recorded head.
 */
#include "LoopbackServer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

LoopbackServer::LoopbackServer(int status, std::string body, Mode mode)
    : mode_(mode), status_(status), body_(std::move(body)) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back for port().
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listen_, 16) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    port_ = ntohs(a.sin_port);
    // Started last, because serve() uses the listening socket and the pipe at once.
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    // The byte is never read, so the pipe stays readable: an inner wait ends first, then the outer
    // loop sees it too. The descriptors are closed after the join, when serve() no longer uses
    // them.
    const char x = 'x';
    (void)!write(wake_[1], &x, 1);
    thread_.join();
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
}

void LoopbackServer::setResponse(int status, std::string body) {
    std::lock_guard<std::mutex> l(mu_);
    status_ = status;
    body_ = std::move(body);
}

void LoopbackServer::setHeaders(std::string headers) {
    std::lock_guard<std::mutex> l(mu_);
    headers_ = std::move(headers);
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> l(mu_);
    return requests_;
}

void LoopbackServer::serve() {
    std::vector<int> held; // connections kept open without an answer
    for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) break;
        const int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        if (mode_ == Mode::CloseAtOnce) {
            close(c);
            continue;
        }
        std::string head;
        char buf[4096];
        // The whole head is searched after each read, as the blank line may arrive split over two
        // reads. Five seconds of silence, a closed connection or the wake byte also end the loop,
        // and what has arrived by then is still recorded.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd q[2] = {{c, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(q, 2, 5000) <= 0 || q[1].revents) break;
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        int status;
        std::string body, headers;
        {
            // Copying under the lock lets setResponse() run while an answer is being sent. The
            // request is recorded before the answer goes out, so a client that has its answer will
            // find it in requests().
            std::lock_guard<std::mutex> l(mu_);
            requests_.push_back(head.substr(0, head.find("\r\n\r\n")));
            status = status_;
            body = body_;
            headers = headers_;
        }
        if (mode_ == Mode::Hang) {
            held.push_back(c);
            continue;
        }
        const std::string resp = "HTTP/1.1 " + std::to_string(status) +
                                 " X\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n" + headers +
                                 "Connection: close\r\n\r\n" + body;
        const size_t bodyAt = resp.size() - body.size();
        size_t done = 0;
        while (done < resp.size()) {
            // Trickling: the head at once, then the body a byte a second.
            size_t chunk = resp.size() - done;
            if (mode_ == Mode::Trickle) chunk = done < bodyAt ? bodyAt - done : 1;
            // MSG_NOSIGNAL turns a client that hung up into an error return here instead of a
            // SIGPIPE that would end the test program.
            const ssize_t n = send(c, resp.data() + done, chunk, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
            // After the head, done equals bodyAt and there is no pause; a three-byte body then
            // takes about three seconds. Waiting on the pipe rather than sleeping lets the
            // destructor cut this short.
            if (mode_ == Mode::Trickle && done > bodyAt) {
                pollfd w{wake_[0], POLLIN, 0};
                if (poll(&w, 1, 1000) > 0) break;
            }
        }
        close(c);
    }
    for (int c : held) close(c);
}

namespace {

// Calls f(name, value) for each header line of a request head.
template <class F> void eachHeader(const std::string& head, F f) {
    // Starting at the first line break skips the request line. Recorded heads lack the final blank
    // line, so the last header ends at npos.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos) {
        const size_t start = pos + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? end : end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            f(line.substr(0, colon), line.substr(v));
        }
        pos = end;
    }
}

} // namespace

std::vector<std::string> headerNames(const std::string& head) {
    std::vector<std::string> names;
    eachHeader(head, [&](const std::string& n, const std::string&) { names.push_back(n); });
    return names;
}

std::string headerValue(const std::string& head, const std::string& name) {
    std::string found;
    eachHeader(head, [&](const std::string& n, const std::string& v) {
        // Names match in any case and the first non-empty value wins, so a header sent empty looks
        // the same as an absent one.
        if (found.empty() && strcasecmp(n.c_str(), name.c_str()) == 0) found = v;
    });
    return found;
}

} // namespace testsupport
