#include "core/ModelName.hpp"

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
    // Lines of one log name the same model over and over: most lookups end here, unlocked.
    thread_local const std::string* last = nullptr;
    if (last && *last == name) {
        name_ = last;
        return;
    }
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    name_ = &*t.names.emplace(name).first;
    last = name_;
}

size_t ModelName::distinct() {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    return t.names.size();
}
