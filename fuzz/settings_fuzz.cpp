// The settings loader on any file content: it must never fail, and a file it cannot take is
// set aside as settings.json.bad with the defaults in force.
#include "FuzzCheck.hpp"
#include "core/Store.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        char t[] = "/tmp/dramwell-settings-fuzz-XXXXXX";
        return std::string(mkdtemp(t));
    }();
    const std::string path = dir + "/settings.json";
    std::remove((path + ".bad").c_str());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Store store({path, dir + "/claude.json", dir + "/projects"});
    // Every typed reading is defined, whatever the file said.
    (void)store.planID();
    (void)store.budget();
    (void)store.themeID();
    (void)store.projectsPath();
    (void)store.includeCacheReads();
    (void)store.menuWeekly();
    (void)store.largePrint();
    (void)store.notifyOnReset();
    (void)store.windowHours();
    (void)store.refreshSeconds();
    (void)store.plan();
    for (const char* key : {"miniX", "miniY", "miniOpen", "notify.scheduledFor", "apiBaseURL"}) {
        (void)store.number(key);
        (void)store.integer(key);
        (void)store.boolean(key);
        (void)store.string(key);
    }
    // A file left in place is one the store took: reading it again gives the same settings.
    if (access(path.c_str(), F_OK) == 0) {
        Store again({path, dir + "/claude.json", dir + "/projects"});
        FUZZ_CHECK(again.planID() == store.planID());
        FUZZ_CHECK(again.budget() == store.budget());
        FUZZ_CHECK(again.themeID() == store.themeID());
    }
    return 0;
}
