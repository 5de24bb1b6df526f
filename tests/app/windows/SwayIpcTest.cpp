// sway's IPC: the replies read out, and the framing against a socket that answers as sway does,
// wrongly, or not at all.
#include "app/windows/SwayIpc.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Two tables try the JSON parsers alone, and the other tests make client calls against a small
// server thread. That server puts its socket path in SWAYSOCK, accepts one connection, keeps the
// bytes it was asked and lets the test's own function answer. A test therefore builds a server,
// makes one call, and only then reads the request. The variable belongs to the whole process, so
// one server must be gone before the next is built.
TEST(SwayIpc, WorkspacesGiveTheVisibleOnesAreas) {
    const struct {
        const char* json;
        // Areas come in the order of the reply. A visible workspace with a zero-sized rect adds
        // nothing, and an object in place of the array gives an empty list.
        std::vector<QRect> want;
    } cases[] = {
        {R"([{"name":"1","visible":true,"rect":{"x":0,"y":34,"width":1280,"height":766}},
             {"name":"2","visible":false,"rect":{"x":0,"y":34,"width":1280,"height":766}},
             {"name":"3","visible":true,"rect":{"x":1280,"y":0,"width":1920,"height":1050}}])",
         {QRect(0, 34, 1280, 766), QRect(1280, 0, 1920, 1050)}},
        {R"([{"visible":true,"rect":{"x":0,"y":0,"width":0,"height":0}}])", {}},
        {R"({"error":"unknown"})", {}},
        {"not json", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SwayIpc::parseWorkspaces(c.json), c.want) << c.json;
}

// An empty array counts as failure although no part of it failed: at least one success is needed.
TEST(SwayIpc, ACommandSucceedsOnlyWhenEveryPartDid) {
    const struct {
        const char* json;
        bool want;
    } cases[] = {
        {R"([{"success":true}])", true},
        {R"([{"success":true},{"success":false,"error":"No matching node."}])", false},
        {R"([{"success":false,"parse_error":true}])", false},
        {"[]", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SwayIpc::parseCommandReply(c.json), c.want) << c.json;
}

// A one-connection server on a socket of its own, named in SWAYSOCK while it lives.
class FakeSway {
public:
    using Answer = std::function<void(int fd, const std::string& request)>;
    // The socket listens before SWAYSOCK names it, so a client that connects before the thread
    // reaches accept waits in the queue instead of being refused.
    explicit FakeSway(Answer answer) {
        path_ = dir_.filePath("sway.sock").toStdString();
        listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(listen_, 1), 0);
        qputenv("SWAYSOCK", path_.c_str());
        thread_ = std::thread([this, answer] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            char header[14];
            // A stream may deliver the header in pieces, so this waits for all 14 bytes: six of
            // magic, four of length, four of type.
            if (::recv(fd, header, sizeof header, MSG_WAITALL) == sizeof header) {
                quint32 len;
                memcpy(&len, header + 6, 4);
                std::string body(len, '\0');
                if (len) ::recv(fd, body.data(), len, MSG_WAITALL);
                // Stored before the answer goes out, so a client that has its reply finds the
                // request complete.
                request_ = std::string(header, sizeof header) + body;
                answer(fd, request_);
            }
            ::close(fd);
        });
    }
    // The shutdown wakes an accept that no client came to, which would otherwise hold up the join.
    // The descriptor is closed after the join because the thread still uses it.
    ~FakeSway() {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
        qunsetenv("SWAYSOCK");
    }
    const std::string& request() const { return request_; } // read after the call returned

    static void reply(int fd, quint32 type, const std::string& body) {
        std::string msg = "i3-ipc";
        const quint32 words[2] = {static_cast<quint32>(body.size()), type};
        msg.append(reinterpret_cast<const char*>(words), sizeof words);
        msg += body;
        ::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
    }

private:
    QTemporaryDir dir_;
    std::string path_;
    int listen_ = -1;
    std::thread thread_;
    std::string request_;
};

std::string header(quint32 len, quint32 type) {
    std::string h = "i3-ipc";
    const quint32 words[2] = {len, type};
    h.append(reinterpret_cast<const char*>(words), sizeof words);
    return h;
}

TEST(SwayIpc, AsksInSwaysFramingAndReadsTheReply) {
    std::vector<QRect> areas;
    {
        // The inner block ends this server before the second one starts; destroyed later, it would
        // unset the second one's SWAYSOCK.
        FakeSway sway([](int fd, const std::string&) {
            FakeSway::reply(
                fd, 1, R"([{"visible":true,"rect":{"x":0,"y":34,"width":1280,"height":766}}])");
        });
        areas = SwayIpc::workAreas();
        EXPECT_EQ(sway.request(), header(0, 1));
    }
    EXPECT_EQ(areas, std::vector<QRect>{QRect(0, 34, 1280, 766)});

    FakeSway sway(
        [](int fd, const std::string&) { FakeSway::reply(fd, 0, R"([{"success":true}])"); });
    EXPECT_TRUE(SwayIpc::moveWindow(4194317, {920, 34}));
    // The text is 42 characters long, so the expected header carries length 42 and type 0.
    const std::string command = "[id=4194317] move absolute position 920 34";
    EXPECT_EQ(sway.request(), header(command.size(), 0) + command);
}

TEST(SwayIpc, AnswersOutOfProtocolOrNoneAreNoAnswer) {
    const struct {
        const char* what;
        FakeSway::Answer answer;
    } cases[] = {
        {"another reply type", [](int fd, const std::string&) { FakeSway::reply(fd, 3, "[]"); }},
        {"no magic",
         [](int fd, const std::string&) {
             ::send(fd, "i4-ipc\0\0\0\0\1\0\0\0", 14, MSG_NOSIGNAL);
         }},
        {"a body cut short",
         [](int fd, const std::string&) {
             // Promises 100 bytes and sends none; the server then closes the connection.
             const std::string h = header(100, 1);
             ::send(fd, h.data(), h.size(), MSG_NOSIGNAL);
         }},
        {"silence",
         [](int, const std::string&) { std::this_thread::sleep_for(std::chrono::seconds(1)); }},
    };
    for (const auto& c : cases) {
        // Each row needs a server of its own, and the silent row's destructor waits out the sleep.
        FakeSway sway(c.answer);
        EXPECT_TRUE(SwayIpc::workAreas().empty()) << c.what;
    }
    qputenv("SWAYSOCK", "/nonexistent/sway.sock");
    EXPECT_TRUE(SwayIpc::workAreas().empty()) << "no socket";
    qunsetenv("SWAYSOCK");
}

} // namespace
