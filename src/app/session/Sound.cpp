#include "app/session/Sound.hpp"

#include "core/system/Paths.hpp"
#include "gfx/Device.hpp"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>

namespace Res {

std::vector<std::string> searchFolders() {
    std::vector<std::string> dirs;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        dirs.push_back(QFileInfo(QString::fromUtf8(exe)).absolutePath().toStdString());
    }
    dirs.push_back(Paths::dataHome() + "/dramwell");
    const char* xdg = std::getenv("XDG_DATA_DIRS");
    std::string list = xdg && *xdg ? xdg : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        const std::string d = list.substr(start, colon - start);
        if (!d.empty() && d[0] == '/') dirs.push_back(d + "/dramwell");
        start = colon + 1;
    }
    return dirs;
}

std::optional<std::string> url(const std::string& name, const std::string& ext) {
    for (const auto& dir : searchFolders()) {
        const std::string path = dir + "/Brimlet_Brimlet.bundle/" + name + "." + ext;
        if (QFileInfo(QString::fromStdString(path)).isFile()) return path;
    }
    return std::nullopt;
}

void loadBoardPicture() {
    if (const auto pcb = url("pcb", "png")) gfx::setPCBArt(gfx::decodePNG(*pcb));
}

} // namespace Res

namespace {

struct Player {
    QMediaPlayer player;
    QAudioOutput output;
    Player() { player.setAudioOutput(&output); }
};

struct Sounds {
    std::map<std::string, std::unique_ptr<Player>> cache;
    std::unique_ptr<Player> tail;
    std::function<void(const std::string&, float, bool)> observer;
};

void releasePlayers();

Sounds& sounds() {
    // The default media backend cannot seek within a sound (and crashes without its plugins):
    // choose the FFmpeg one before the first player exists, unless the user chose.
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    (void)chosen;
    // Players must not outlive the application object: their audio streams, still open at
    // exit, abort the process in the sound server's client as its context goes. They go first
    // thing as the application object is destroyed, and the cache stays usable (empty) after.
    static Sounds* s = [] {
        qAddPostRoutine(releasePlayers);
        return new Sounds;
    }();
    return *s;
}

void releasePlayers() {
    Sounds& s = sounds();
    s.cache.clear();
    s.tail.reset();
}

// Without an output device the media backend's render thread writes to nothing and crashes:
// no device, no sound.
bool canPlay() {
    return QCoreApplication::instance() && !QMediaDevices::defaultAudioOutput().isNull();
}

} // namespace

namespace SFX {

void setObserver(std::function<void(const std::string&, float, bool)> o) {
    sounds().observer = std::move(o);
}

bool cached(const std::string& name) {
    return sounds().cache.count(name) > 0;
}

bool available() {
    return canPlay();
}

void play(const std::string& name, float volume) {
    Sounds& s = sounds();
    if (s.observer) s.observer(name, volume, false);
    auto it = s.cache.find(name);
    if (it == s.cache.end()) {
        const auto file = Res::url(name, "mp3");
        if (!file || !canPlay()) return;
        auto p = std::make_unique<Player>();
        p->player.setSource(QUrl::fromLocalFile(QString::fromStdString(*file)));
        if (p->player.error() != QMediaPlayer::NoError) return;
        it = s.cache.emplace(name, std::move(p)).first;
    }
    Player& p = *it->second;
    p.player.stop();
    p.output.setVolume(volume);
    p.player.setPosition(0);
    p.player.play();
}

void playTail(const std::string& name, double seconds, float volume) {
    Sounds& s = sounds();
    if (s.observer) s.observer(name, volume, true);
    const auto file = Res::url(name, "mp3");
    if (!file || !canPlay()) return;
    auto p = std::make_unique<Player>();
    p->output.setVolume(volume);
    Player* raw = p.get();
    const qint64 tailMs = static_cast<qint64>(seconds * 1000);
    // The duration is known once the file is loaded; seek then, and play.
    QObject::connect(&raw->player, &QMediaPlayer::mediaStatusChanged, &raw->player,
                     [raw, tailMs](QMediaPlayer::MediaStatus st) {
                         if (st != QMediaPlayer::LoadedMedia) return;
                         const qint64 d = raw->player.duration();
                         raw->player.setPosition(d > tailMs ? d - tailMs : 0);
                         raw->player.play();
                     });
    p->player.setSource(QUrl::fromLocalFile(QString::fromStdString(*file)));
    s.tail = std::move(p); // the one before stops as it goes
}

} // namespace SFX

namespace {

std::atomic<bool> gReduce{false};

// Follows the portal's "enable-animations" from the first question on.
class PortalWatch : public QObject {
    Q_OBJECT
public:
    explicit PortalWatch(QObject* owner) : QObject(owner) {
        auto bus = QDBusConnection::sessionBus();
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                        "/org/freedesktop/portal/desktop",
                                                        "org.freedesktop.portal.Settings", "Read");
        m << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
        const QDBusMessage reply = bus.call(m, QDBus::Block, 500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(reply.arguments().at(0));
        bus.connect("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                    "org.freedesktop.portal.Settings", "SettingChanged", this,
                    SLOT(changed(QString, QString, QDBusVariant)));
    }

private slots:
    void changed(const QString& ns, const QString& key, const QDBusVariant& value) {
        if (ns == "org.gnome.desktop.interface" && key == "enable-animations")
            take(value.variant());
    }

private:
    static void take(QVariant v) {
        while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
        if (v.typeId() == QMetaType::Bool) gReduce = !v.toBool();
    }
};

} // namespace

namespace Motion {

bool reduceMotion() {
    static bool watching = false;
    if (!watching && QCoreApplication::instance()) {
        watching = true;
        new PortalWatch(QCoreApplication::instance()); // owned by the application object
    }
    return gReduce;
}

void setReduceMotion(bool on) {
    gReduce = on;
}

} // namespace Motion

#include "Sound.moc"
