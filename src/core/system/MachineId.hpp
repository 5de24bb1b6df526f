#pragma once

#include <string>

// What tells this machine from another that shares the same home folder (over NFS, or a disk
// moved): its systemd machine id, else its host name. Device and inode numbers mean nothing
// on another machine.
namespace MachineId {
std::string get();
}
