/*
 * Gathers what one log line says about usage and decides whether it counts. count() and
 * detailCount() hand out the address of the counter a key belongs to, so a caller can store a
 * number straight into the struct, and null for keys that are not counted. toEntry() then checks
 * what was gathered and adds it up.
 */
#include "core/usage/UsageFields.hpp"

#include "core/usage/LinesSetAside.hpp"

int64_t* UsageFields::count(std::string_view key) {
    if (key == "input_tokens") return &input;
    if (key == "output_tokens") return &output;
    if (key == "cache_creation_input_tokens") return &creation;
    if (key == "cache_read_input_tokens") return &cacheRead;
    return nullptr;
}

int64_t* UsageFields::detailCount(std::string_view object, std::string_view key) {
    if (object == "cache_creation" && key == "ephemeral_1h_input_tokens") return &creation1h;
    if (object == "server_tool_use" && key == "web_search_requests") return &webSearches;
    return nullptr;
}

void UsageFields::negativesAsZero() {
    for (int64_t* c : {&input, &output, &creation, &cacheRead, &creation1h, &webSearches})
        if (*c < 0) *c = 0;
}

bool UsageFields::absurd() const {
    for (const int64_t c : {input, output, creation, cacheRead, creation1h, webSearches})
        if (c < 0 || c > LinesSetAside::kMaxCount) return true;
    return false;
}

bool UsageFields::toEntry(bool includeCacheReads, UsageEntry& out) const {
    if (!tsString || !ts || !messageObject || !usageObject || absurd()) return false;
    // Each addition is checked, and the cache reads join only on request: 100 in, 20 out, 5
    // written and 1000 read make 125 without them and 1125 with them.
    int64_t tokens;
    if (__builtin_add_overflow(input, output, &tokens) ||
        __builtin_add_overflow(tokens, creation, &tokens) ||
        (includeCacheReads && __builtin_add_overflow(tokens, cacheRead, &tokens)))
        return false;
    if (tokens == 0) return false;
    if (modelString && model == "<synthetic>") return false;
    out.date = *ts;
    out.tokens = tokens;
    out.model = modelString ? ModelName(model) : ModelName("unknown");
    return true;
}
