#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A tiny HTTP server on 127.0.0.1 for tests: answers every request with one canned response,
// holds the connection open without answering, or answers one byte a second. Records what it
// received.
class LoopbackServer {
public:
    enum class Mode { Answer, Hang, CloseAtOnce, Trickle };
    LoopbackServer(int status, std::string body, Mode mode = Mode::Answer);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() const; // raw request heads, in order
    void setResponse(int status, std::string body);
    // Header lines sent with every answer, each ended by "\r\n" ("Retry-After: 60\r\n").
    void setHeaders(std::string headers);

private:
    void serve();
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    Mode mode_;
    int status_;
    std::string body_;
    std::string headers_;
    mutable std::mutex mu_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Header names of a raw request head, in order (Host first, as sent).
std::vector<std::string> headerNames(const std::string& head);
// The value of one header, or "" when absent.
std::string headerValue(const std::string& head, const std::string& name);

} // namespace testsupport
