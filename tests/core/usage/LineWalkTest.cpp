// The quick reading of a usage line against the full parser it stands in for, and the escape
// check's SIMD kernels against their portable one.
#include "core/usage/JsonEscapes.hpp"
#include "core/usage/LogScanner.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <random>

using testsupport::usageLine;

namespace {

const std::string kTs = "2025-06-01T10:20:30.123Z";

// A counting line with `extra` members inside its message, before "usage".
std::string withExtra(const std::string& extra) {
    // `extra` is raw JSON without a comma at its ends. Standing before "usage", it has to be
    // passed over correctly for the counts 5 and 2 to be found.
    return R"({"timestamp":")" + kTs + R"(","message":{"model":"m",)" + extra +
           R"(,"usage":{"input_tokens":5,"output_tokens":2}}})";
}

// Reads `line` with one of the two parsers. Both get the line's length and the longer length of
// the buffer, so a parser may load bytes past the line but must not let them change the result.
// Nothing comes back for a line that doesn't count.
std::optional<UsageEntry> read(LogScanner& s, const std::string& line, bool strict,
                               const std::string& after = std::string(64, ' ')) {
    // What follows the line in the buffer is whatever was read last, not padding.
    std::string held = line + after;
    UsageEntry e;
    const bool ok = strict ? s.parseLineStrict(held.data(), line.size(), held.size(), e)
                           : s.parseLine(held.data(), line.size(), held.size(), e);
    return ok ? std::optional(e) : std::nullopt;
}

// Both parsers must turn the line down or give equal entries, under each setting of the scanner.
// The full parser's answer is the measure, so this alone can't show a mistake both share.
void expectAgreement(const std::string& line, const std::string& after, const char* name) {
    for (bool cache : {false, true}) {
        LogScanner s(cache);
        EXPECT_EQ(read(s, line, false, after), read(s, line, true, after))
            << name << " cache=" << cache << "\n"
            << line;
    }
}

TEST(LineWalk, AgreesWithTheFullParserOnEveryShapeOfLine) {
    struct Case {
        const char* name;
        std::string line;
        bool counts;
    };
    const Case cases[] = {
        {"plain", usageLine(kTs, "claude-opus-4-6", 10, 20, 30, 40), true},
        {"nested content", withExtra(R"("content":[{"a":[1,-2.5,true,false,null,{}],"b":[]}])"),
         true},
        {"blanks everywhere",
         " { \"timestamp\" : \"" + kTs +
             "\" ,\t\"message\" : { \"usage\" : { \"input_tokens\" : 4 } } } ",
         true},
        {"simple escapes", withExtra(R"("t":"a\"b\\c\/d\be\ff\ng\rh\ti")"), true},
        {"escaped backslash before a quote", withExtra(R"("t":"\\")"), true},
        {"unicode escape", withExtra(R"("t":"\u00e9\u0000")"), true},
        {"surrogate pair", withExtra(R"("t":"\ud83d\ude00")"), true},
        {"bad escape", withExtra(R"("t":"\x")"), false},
        {"lone high surrogate", withExtra(R"("t":"\ud83dx")"), false},
        {"high surrogate then a high one", withExtra(R"("t":"\ud83d\ud83d")"), false},
        {"lone low surrogate", withExtra(R"("t":"\ude00")"), false},
        {"short unicode escape", withExtra(R"("t":"\u12")"), false},
        {"bad hex", withExtra(R"("t":"\u12g4")"), false},
        {"bad literal in content", withExtra(R"("t":[tru])"), false},
        {"literal run on", withExtra(R"("t":truex)"), false},
        {"literal then string", withExtra(R"("t":true"x")"), false},
        {"missing comma in array", withExtra(R"("t":[1 2])"), false},
        {"trailing comma in array", withExtra(R"("t":[1,])"), false},
        {"trailing comma in object", withExtra(R"("t":{"a":1,})"), false},
        {"colon in array", withExtra(R"("t":[1:2])"), false},
        {"key without value", withExtra(R"("t":{"a"})"), false},
        {"key not a string", withExtra(R"("t":{1:2})"), false},
        {"unclosed array", withExtra(R"("t":[[1])"), false},
        {"wrong closer", withExtra(R"("t":[1})"), false},
        {"leading zero", withExtra(R"("t":01)"), false},
        {"bare minus", withExtra(R"("t":-)"), false},
        {"dot without digits", withExtra(R"("t":1.)"), false},
        {"number then letter", withExtra(R"("t":1x)"), false},
        {"plus sign", withExtra(R"("t":+1)"), false},
        {"exponent", withExtra(R"("t":1e5)"), true},
        {"huge exponent", withExtra(R"("t":1e999)"), false},
        {"bad exponent", withExtra(R"("t":1e)"), false},
        {"integer past 64 bits", withExtra(R"("t":123456789012345678901)"), false},
        // Read in full (past what the walk reads itself), and then no response's figure.
        {"nineteen digit count",
         R"({"timestamp":")" + kTs +
             R"(","message":{"usage":{"input_tokens":1234567890123456789}}})",
         false},
        {"fractional whole count",
         R"({"timestamp":")" + kTs + R"(","message":{"usage":{"input_tokens":12.0}}})", true},
        {"exponent count",
         R"({"timestamp":")" + kTs + R"(","message":{"usage":{"input_tokens":1.2e3}}})", true},
        {"negative zero count",
         R"({"timestamp":")" + kTs +
             R"(","message":{"usage":{"input_tokens":-0,"output_tokens":3}}})",
         true},
        {"escaped model",
         R"({"timestamp":")" + kTs +
             R"(","message":{"model":"cl\u0061ude","usage":{"input_tokens":3}}})",
         true},
        {"escaped timestamp",
         R"({"timestamp":"2025-06-01T10:20:30\u002e123Z","message":{"usage":{"input_tokens":3}}})",
         true},
        {"escaped top key",
         R"({"timestamp":")" + kTs + R"(","\u006dessage":{"usage":{"input_tokens":3}}})", true},
        {"deep nesting", withExtra("\"t\":" + std::string(300, '[') + std::string(300, ']')), true},
        {"too deep", withExtra("\"t\":" + std::string(1100, '[') + std::string(1100, ']')), false},
        {"garbage after", usageLine(kTs, "m", 1, 1) + " x", false},
        {"second object after", usageLine(kTs, "m", 1, 1) + "{}", false},
        {"byte order mark", "\xEF\xBB\xBF" + usageLine(kTs, "m", 1, 1), false},
        {"control character in a string", withExtra("\"t\":\"a\tb\""), false},
        {"unclosed string", withExtra(R"("t":"abc)"), false},
        {"duplicate message: the last one",
         R"({"timestamp":")" + kTs + R"(","message":{"usage":{"input_tokens":3}},"message":"x"})",
         false},
        {"usage after a repeated message",
         R"({"timestamp":")" + kTs + R"(","message":1,"message":{"usage":{"output_tokens":7}}})",
         true},
        {"count as a nested value",
         R"({"timestamp":")" + kTs +
             R"(","message":{"usage":{"input_tokens":[1],"output_tokens":2}}})",
         true},
        {"cut inside a literal",
         R"({"timestamp":")" + kTs + R"(","message":{"usage":{"input_tokens":1}},"x":tr)", false},
    };
    for (const auto& c : cases) {
        // Bytes after the line that would complete a cut literal, number or escape.
        for (const std::string& after : {std::string(64, ' '), "ue}" + std::string(61, ' '),
                                         "0000\\u0041\"}}}" + std::string(50, '1')}) {
            // With the tail "ue}" the line cut at "tr" would read as a finished "true}" if a
            // parser went by the buffer's end and not the line's.
            expectAgreement(c.line, after, c.name);
        }
        // The table's own answer is checked too, since two parsers that agree could still both be
        // wrong.
        LogScanner s(false);
        EXPECT_EQ(read(s, c.line, false).has_value(), c.counts) << c.name;
    }
}

// Lines changed a byte at a time from a counting one, each read both ways.
TEST(LineWalk, AgreesWithTheFullParserOnMutatedLines) {
    // A valid start with escapes, a surrogate pair, nesting, numbers and literals, so that an edit
    // lands in one of many kinds of token.
    const std::string base = withExtra(
        R"("content":[{"type":"text","text":"a\"b\n\u00e9\ud83d\ude00"},{"n":[1,-2.5e3,0,true,null]}])");
    // Mostly bytes that mean something to JSON, so that edits break structure, literals, numbers
    // and escapes; \x01 is barred inside strings, and \xC3 and \xA9 make é together but are bad
    // UTF-8 apart.
    const std::string alphabet = "{}[]:,\"\\ u0123456789.eE+-tfnrlsaxD8C\x01\xC3\xA9";
    // A fixed seed gives the same lines at each run, so a failure can be repeated.
    std::mt19937 rng(20261216);
    for (int round = 0; round < 20000; ++round) {
        std::string line = base;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < edits; ++k) {
            // One past the last byte is allowed, for an insertion at the end; erasing and
            // overwriting skip that position.
            const size_t at = rng() % (line.size() + 1);
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
            case 0:
                line.insert(line.begin() + static_cast<long>(at), c);
                break;
            case 1:
                if (at < line.size()) line.erase(at, 1);
                break;
            default:
                if (at < line.size()) line[at] = c;
            }
        }
        expectAgreement(line, std::string(64, 'e'), "mutated");
        // expectAgreement only records a failure, so the loop has to stop itself; otherwise later
        // rounds would bury the first differing line.
        if (HasFailure()) return;
    }
}

TEST(JsonEscapes, EveryKernelAgreesWithThePortableOne) {
    struct Case {
        std::string text;
        bool valid;
    };
    // Blocks are 64 bytes. After 63 letters the backslash is the last byte of one block and its n
    // the first of the next, so the open escape must carry over. After 62 letters two backslashes
    // close the block as a finished pair, and the third starts a new escape. 64 backslashes are 32
    // pairs; 65 leave one that escapes nothing.
    const Case cases[] = {
        {"", true},
        {R"(plain)", true},
        {R"(\n\t\"\\\/\b\f\r)", true},
        {R"(\x)", false},
        {R"(\\x)", true},
        {R"(\\\x)", false},
        {"\\", false},
        {R"(\ud83d\ude00)", true},
        {R"(\ud83d)", false},
        {R"(\ude00)", false},
        {R"(\ud83d\u0041)", false},
        {R"(\uFFFF\u0000)", true},
        {std::string(63, 'a') + "\\n", true}, // an escape across two blocks
        {std::string(63, 'a') + "\\x", false},
        {std::string(63, 'a') + "\\", false}, // the last byte escapes nothing
        {std::string(62, 'a') + "\\\\\\n", true},
        {std::string(60, 'a') + "\\ud83d\\ude00", true}, // a pair across two blocks
        {std::string(64, '\\'), true},
        {std::string(65, '\\'), false},
    };
    const Simd::Kernel kernels[] = {Simd::Kernel::portable, Simd::Kernel::avx2,
                                    Simd::Kernel::avx512};
    for (const auto& c : cases) {
        // A kernel that read past the length would see a final backslash followed by n and take it
        // for a good escape.
        const std::string held = c.text + std::string(64, 'n');
        for (const auto k : kernels) {
            // Kernels this CPU lacks are skipped; calling one could end in an illegal instruction.
            if (Simd::runs(k)) {
                EXPECT_EQ(JsonEscapes::validWith(k, held.data(), c.text.size()), c.valid)
                    << Simd::name(k) << " " << c.text;
            }
        }
    }
    // Random runs of backslashes, escape letters and hex digits, at every length to 200.
    const std::string alphabet = "\\\\\\unbtxdD8Ce0\"/";
    std::mt19937 rng(7);
    for (int round = 0; round < 50000; ++round) {
        std::string text(rng() % 200, ' ');
        for (char& c : text) c = alphabet[rng() % alphabet.size()];
        // A tail of backslashes makes a trailing escape look complete: a lone final backslash
        // would pair with the next one.
        const std::string held = text + std::string(64, '\\');
        // Random text has no answer written down, so the portable kernel gives it; the table above
        // holds that kernel to known answers.
        const bool want = JsonEscapes::validWith(Simd::Kernel::portable, held.data(), text.size());
        for (const auto k : kernels) {
            if (Simd::runs(k)) {
                ASSERT_EQ(JsonEscapes::validWith(k, held.data(), text.size()), want)
                    << Simd::name(k) << " " << text;
            }
        }
    }
}

} // namespace
