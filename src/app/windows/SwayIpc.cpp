/*
 * Talks to sway one question at a time: ask opens a connection, sends one message, reads one reply
 * and closes again, so no state is kept between calls. workAreas and moveWindow build on it and
 * hand the reply to the two parsers. A failure anywhere on the way comes out as an empty list or
 * false. The calls block, within the socket's timeouts.
 */
#include "app/windows/SwayIpc.hpp"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SwayIpc {

namespace {
constexpr char kMagic[] = "i3-ipc";
// The magic is followed by two 32-bit numbers, the payload's length and the message type: 6 + 4 +
// 4 = 14 bytes.
constexpr int kMagicLen = 6, kHeaderLen = kMagicLen + 8;
constexpr quint32 kRunCommand = 0, kGetWorkspaces = 1;
constexpr int kTimeoutMs = 300; // sway answers in well under a millisecond
// 4 MiB. The length in a reply is checked against this before a buffer of that size is allocated.
constexpr quint32 kMaxReply = 4u << 20;

QString socketPath() {
    return qEnvironmentVariable("SWAYSOCK");
}

// A socket that gives up after kTimeoutMs instead of waiting on a stuck compositor.
class Connection {
public:
    explicit Connection(const QString& path) {
        const QByteArray p = QFile::encodeName(path);
        sockaddr_un addr{};
        // The path needs room for a terminating zero, which the zeroed addr supplies, hence >= and
        // not >. A path that is too long leaves fd_ at -1, and ok() reports it.
        if (p.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        // 300 ms is 300000 microseconds; this field must stay below one million, so a timeout of a
        // second or more would have to use the seconds field. The options are set before connect
        // so that connecting is limited too. The limit applies to each socket call, not to the
        // whole exchange.
        const timeval tv{0, kTimeoutMs * 1000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) close();
    }
    ~Connection() { close(); }
    // The object owns the descriptor; a copy would close it a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool send(const QByteArray& b) {
        // A stream socket may take only part of the message, so the rest is sent from where it
        // stopped. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
        // would end the program.
        for (qsizetype done = 0; done < b.size();) {
            const ssize_t n = ::send(fd_, b.constData() + done,
                                     static_cast<size_t>(b.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
    bool receive(char* out, size_t len) {
        // A reply can arrive in pieces. A return of 0 means sway closed the connection before len
        // bytes came, which fails like a timeout does. A len of 0 succeeds at once, as for an
        // empty body.
        for (size_t done = 0; done < len;) {
            const ssize_t n = ::recv(fd_, out + done, len - done, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// One request and its reply; nullopt when sway cannot be reached or answers out of protocol.
std::optional<QByteArray> ask(quint32 type, const QByteArray& payload) {
    const QString path = socketPath();
    if (path.isEmpty()) return std::nullopt;
    Connection c(path);
    if (!c.ok()) return std::nullopt;
    // The explicit length leaves out the literal's terminating zero, which is not part of the
    // protocol.
    QByteArray msg(kMagic, kMagicLen);
    // The header's numbers are in the host's byte order.
    const quint32 words[2] = {static_cast<quint32>(payload.size()), type};
    msg.append(reinterpret_cast<const char*>(words), sizeof words);
    msg.append(payload);
    char header[kHeaderLen];
    if (!c.send(msg) || !c.receive(header, kHeaderLen) || memcmp(header, kMagic, kMagicLen) != 0)
        return std::nullopt;
    quint32 reply[2];
    memcpy(reply, header + kMagicLen, sizeof reply);
    // reply[0] is the body's length and reply[1] its type, which must repeat the type of the
    // request.
    if (reply[1] != type || reply[0] > kMaxReply) return std::nullopt;
    QByteArray body(static_cast<qsizetype>(reply[0]), Qt::Uninitialized);
    if (!c.receive(body.data(), reply[0])) return std::nullopt;
    return body;
}

QRect rectOf(const QJsonObject& o) {
    return QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                 o.value(QLatin1String("width")).toInt(), o.value(QLatin1String("height")).toInt());
}
} // namespace

bool available() {
    return !socketPath().isEmpty();
}

std::vector<QRect> parseWorkspaces(const QByteArray& json) {
    std::vector<QRect> out;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject ws = v.toObject();
        if (!ws.value(QLatin1String("visible")).toBool()) continue;
        const QRect r = rectOf(ws.value(QLatin1String("rect")).toObject());
        // A missing or malformed rect reads as all zeros and is dropped here.
        if (r.width() > 0 && r.height() > 0) out.push_back(r);
    }
    return out;
}

bool parseCommandReply(const QByteArray& json) {
    const QJsonArray results = QJsonDocument::fromJson(json).array();
    // Text that is not a JSON array also ends up here as an empty one, so it does not count as
    // success.
    if (results.isEmpty()) return false;
    for (const QJsonValue& v : results)
        if (!v.toObject().value(QLatin1String("success")).toBool()) return false;
    return true;
}

std::vector<QRect> workAreas() {
    const auto reply = ask(kGetWorkspaces, {});
    return reply ? parseWorkspaces(*reply) : std::vector<QRect>{};
}

bool moveWindow(unsigned long x11Window, QPoint to) {
    // For window 4194311 and the point 100,30 this gives "[id=4194311] move absolute position 100
    // 30".
    const QByteArray command = QStringLiteral("[id=%1] move absolute position %2 %3")
                                   .arg(x11Window)
                                   .arg(to.x())
                                   .arg(to.y())
                                   .toLatin1();
    const auto reply = ask(kRunCommand, command);
    return reply && parseCommandReply(*reply);
}

} // namespace SwayIpc
