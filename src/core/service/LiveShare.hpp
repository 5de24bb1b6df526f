#pragma once

#include "core/service/LiveHold.hpp"
#include "core/system/Clock.hpp"

#include <atomic>
#include <string>

// Asking the live endpoint for every process of the user at once, through the shared cache
// file (LiveCache): a process asks only when the shared hold says a request is due and no other
// process is asking, and leaves the outcome for the others.
namespace LiveShare {

// The hold as the cache file has it; an empty one when there is none.
LiveHold current(const std::string& cachePath);

// Asks the endpoint, within `timeoutSeconds`, when it is due and this process may; writes the
// outcome for the others. The hold as it stands afterwards. The file is written before a
// request, to learn whether its outcome can be shared at all: where it cannot (unshared() then
// says why), a process that keeps a hold of its own (`own`, a watch's) goes by that one alone,
// and one that does not (a single run) asks nothing, as nothing would keep the next run from
// asking again however the service answered.
LiveHold askIfDue(const std::string& cachePath, const std::string& apiBaseURL,
                  double timeoutSeconds, const Clock& clock,
                  const std::atomic<bool>* cancel = nullptr, LiveHold* own = nullptr);

} // namespace LiveShare
