#include "core/usage/ModelName.hpp"

#include <mutex>
#include <unordered_set>

namespace {

struct Table {
    std::mutex mu;
    std::unordered_set<std::string> names; // nodes never move: pointers stay good
};

Table& table() {
    static Table* t = new Table; // never destroyed: entries may outlive static destruction
    return *t;
}

} // namespace

ModelName::ModelName(std::string_view name) {
    // Logs name a few models over and over: most lookups end among the last few, unlocked.
    thread_local const std::string* recent[4] = {};
    thread_local unsigned next = 0;
    for (const std::string* r : recent) {
        if (r && *r == name) {
            name_ = r;
            return;
        }
    }
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mu);
        name_ = &*t.names.emplace(name).first;
    }
    recent[next++ % 4] = name_;
}

size_t ModelName::distinct() {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    return t.names.size();
}
