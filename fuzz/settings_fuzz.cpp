// The settings loader on any file content: it must never fail, and a file it cannot take is
// set aside as settings.json.bad with the defaults in force.
#include "FuzzCheck.hpp"
#include "core/report/Prices.hpp"
#include "core/settings/Store.hpp"

#include <nlohmann/json.hpp>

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
    // Every typed reading is defined and within its key's range, whatever the file said.
    FUZZ_CHECK(store.get(Settings::budget) >= 1);
    const double window = store.get(Settings::windowHours);
    FUZZ_CHECK(window >= 1.0 / 60 && window <= 24.0 * 365);
    const double refresh = store.get(Settings::refreshSeconds);
    FUZZ_CHECK(refresh >= 3 && refresh <= 2147483);
    (void)store.plan();
    (void)store.get(Settings::miniX);
    (void)store.get(Settings::refillAt);
    // Prices it takes cost every response something finite and never below zero.
    if (const auto raw = Store::peekRaw(path, "prices")) {
        PriceTable prices = PriceTable::shipped();
        if (!prices.addFromSettings(*raw) && raw->is_object())
            for (const auto& [prefix, v] : raw->items()) {
                const ModelPrices* p = prices.find(prefix);
                FUZZ_CHECK(p != nullptr);
                for (const bool fast : {false, true}) {
                    const Cost c = costOf(
                        p->at(0), {1'000'000, 1'000'000, 1'000'000, 500'000, 300'000, 1000, fast});
                    FUZZ_CHECK(std::isfinite(c.dollars) && c.dollars >= 0);
                }
            }
    }
    // A file left in place is one the store took: reading it again gives the same settings.
    if (access(path.c_str(), F_OK) == 0) {
        Store again({path, dir + "/claude.json", dir + "/projects"});
        FUZZ_CHECK(again.get(Settings::planID) == store.get(Settings::planID));
        FUZZ_CHECK(again.get(Settings::budget) == store.get(Settings::budget));
        FUZZ_CHECK(again.get(Settings::themeID) == store.get(Settings::themeID));
    }
    return 0;
}
