/*
 * Tries two id files in turn, then the host name, and prefixes the answer with its source, so an
 * id and a host name of the same text still differ.
 */
#include "core/system/MachineId.hpp"

#include "core/system/PosixFile.hpp"

#include <climits>
#include <unistd.h>

namespace MachineId {

std::string get() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const auto f = PosixFile::readSmall(file, 256);
        std::string id = f.ok() ? f.text : std::string();
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (!id.empty()) return "machine-id " + id;
    }
    // The zeroed array and the size less one leave a final zero even when the name is cut.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return std::string("host ") + host;
    return "unknown";
}

} // namespace MachineId
