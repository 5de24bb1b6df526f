#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

// A model's name as log entries carry it: each distinct name is kept once, in a table that lives
// as long as the process, and an entry holds only a pointer to it. Logs name a handful of
// models across millions of lines. Equal names are the same pointer. Safe from any thread.
class ModelName {
public:
    ModelName() : ModelName(std::string_view()) {}
    ModelName(std::string_view name);
    ModelName(const char* name) : ModelName(std::string_view(name)) {}
    ModelName(const std::string& name) : ModelName(std::string_view(name)) {}

    const std::string& str() const { return *name_; }
    operator const std::string&() const { return *name_; }

    bool operator==(const ModelName& o) const { return name_ == o.name_; }
    bool operator<(const ModelName& o) const { return *name_ < *o.name_; }

    // How many distinct names the table holds (for tests).
    static size_t distinct();

private:
    const std::string* name_;
};

inline std::ostream& operator<<(std::ostream& os, const ModelName& m) {
    return os << m.str();
}
