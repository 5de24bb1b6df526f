/*
 * Turns a finished Report into text in two ways: a table fitted to a given width, and JSON.
 * table() builds Line values with linesOf(), measures them with Layout, and rewrites the figures
 * shorter from the Sums kept in each line when the columns take too much room. Only then does it
 * render, so widths are settled before any cell is padded. json() takes the Report directly and
 * gives plain numbers and uncut names. Widths are counted in characters, not bytes.
 */
#include "core/report/ReportText.hpp"

#include "core/gauge/Format.hpp"
#include "core/usage/Utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

// Text wider than `width` comes back whole, so a column stays straight only if its width was
// measured over its cells first, as Layout::of() does.
std::string pad(const std::string& s, size_t width, bool right) {
    const size_t n = Utf8::chars(s);
    if (n >= width) return s;
    return right ? std::string(width - n, ' ') + s : s + std::string(width - n, ' ');
}

// Grouped as grouped() does, from the digits: a cost may lie beyond an integer's range.
std::string dollars(double v) {
    if (!std::isfinite(v)) return "$?";
    // Room for the largest double: 309 digits, the point, two decimals and the end mark make 313.
    char out[400];
    std::snprintf(out, sizeof out, "%.2f", std::fabs(v));
    const std::string s(out);
    const size_t dot = s.find('.');
    std::string text = v < 0 ? "-$" : "$";
    for (size_t i = 0; i < dot; ++i) {
        // A comma goes where the digits left before the point are a multiple of three: for
        // 1234567.50 the point is at 7, so before digits 1 and 4, giving $1,234,567.50.
        if (i && (dot - i) % 3 == 0) text += ',';
        text += s[i];
    }
    // Appends from the point on, so the cents come as snprintf rounded them.
    return text.append(s, dot);
}

// The cost as the table shows it: "—" when nothing of it has a price, a "*" when part has none.
std::string costCell(const Sums& s) {
    if (!s.priced) return "\u2014";
    return dollars(s.cost) + (s.unpriced ? "*" : "");
}

// The same in at most eight characters: $1.2K, $456.8M, $1.2B, $3.4T, $5.6e+15.
std::string compactCost(const Sums& s) {
    if (!s.priced) return "\u2014";
    const std::string mark = s.unpriced ? "*" : "";
    const double a = std::fabs(s.cost);
    if (a < 1000) return dollars(s.cost) + mark;
    char out[32];
    // Unit and scale are picked by the same limits and must change together: 456,789,012 is below
    // 1e9, so "M" with 1e6, giving $456.8M.
    const char* unit = a < 1e6 ? "K" : a < 1e9 ? "M" : a < 1e12 ? "B" : "T";
    const double scale = a < 1e6 ? 1e3 : a < 1e9 ? 1e6 : a < 1e12 ? 1e9 : 1e12;
    // Past the trillions a fixed notation would grow with the number, so the exponent takes over.
    if (a >= 1e15 || !std::isfinite(a))
        std::snprintf(out, sizeof out, "$%.1e", s.cost);
    else
        std::snprintf(out, sizeof out, "$%.1f%s", s.cost / scale, unit);
    return out + mark;
}

// Words in lines of at most `width` characters; a word longer than that on a line of its own,
// cut.
std::string wrapped(const std::string& text, size_t width) {
    // `line` is the one being filled and `out` holds those already closed. The 1 in the test below
    // is the space that would join the next word.
    std::string out, line;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find(' ', from);
        if (to == std::string::npos) to = text.size();
        std::string word = ReportText::fit(text.substr(from, to - from), width);
        if (!line.empty() && Utf8::chars(line) + 1 + Utf8::chars(word) > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps over the space. After the last word this is one past the end, which ends the loop.
        from = to + 1;
    }
    return out + line + "\n";
}

std::string joinedModels(const std::vector<std::string>& models) {
    std::string out;
    for (const auto& m : models) out += (out.empty() ? "" : ", ") + ReportText::shortModel(m);
    return out;
}

const char* labelHeading(ReportKind k) {
    switch (k) {
    case ReportKind::daily:
        return "Date";
    case ReportKind::weekly:
        return "Week of";
    case ReportKind::monthly:
        return "Month";
    case ReportKind::session:
        return "Session";
    case ReportKind::blocks:
        return "Block start";
    }
    // For a value that is none of the cases above.
    return "";
}

// A count in at most six characters: 9,999, 12.3K, 456.8M, 1.2B, 3.4T.
std::string compactCount(int64_t n) {
    // Up to 9,999 the count is written in full. From 10,000 it is scaled to one decimal: 12,345 is
    // below 1e6, so 12.3K.
    const double v = static_cast<double>(n), a = v < 0 ? -v : v;
    if (a < 10000) return ReportText::grouped(n);
    char out[32];
    const char* unit = a < 1e6 ? "K" : a < 1e9 ? "M" : a < 1e12 ? "B" : "T";
    const double scale = a < 1e6 ? 1e3 : a < 1e9 ? 1e6 : a < 1e12 ? 1e9 : 1e12;
    std::snprintf(out, sizeof out, "%.1f%s", v / scale, unit);
    return out;
}

// One line of the table: the label, the figures, the models; or a project's name over its
// sessions.
struct Line {
    std::string label;
    std::vector<std::string> figures; // input, output, cache write, cache read, total, cost
    std::string models;
    bool strong = false;      // the heading and the totals
    bool project = false;     // a project's name, across the table
    // Empty for the heading and for a project's name, which is how shorten() knows to leave those
    // lines alone.
    std::optional<Sums> sums; // what the figures say, to write them shorter
};

// The figures stand in the order of the heading in linesOf() and of the counts in shorten(); a
// change to one needs the same in the others.
Line lineOf(std::string label, const Sums& s, std::string models) {
    using ReportText::grouped;
    return {std::move(label),
            {grouped(s.input), grouped(s.output), grouped(s.creation), grouped(s.cacheRead),
             grouped(s.total()), costCell(s)},
            std::move(models),
            false,
            false,
            s};
}

// Minutes are padded to two digits: 65 gives "1h 05m". The caller passes nothing below zero.
std::string minutesText(int64_t minutes) {
    char out[32];
    std::snprintf(out, sizeof out, "%" PRId64 "h %02" PRId64 "m", minutes / 60, minutes % 60);
    return out;
}

// Without `cost` the two cost fields are absent, not null; null is kept for a cost that was asked
// for and has no price at all.
nlohmann::json sumsJson(const Sums& s, bool cost = true) {
    nlohmann::json j;
    j["inputTokens"] = s.input;
    j["outputTokens"] = s.output;
    j["cacheCreationTokens"] = s.creation;
    j["cacheReadTokens"] = s.cacheRead;
    j["totalTokens"] = s.total();
    if (!cost) return j;
    // Nothing used (an empty report) costs a complete $0.
    j["costUSD"] =
        s.priced || !s.unpriced ? nlohmann::json(std::round(s.cost * 1e6) / 1e6) : nlohmann::json();
    // False when part has no price: costUSD is then the sum of the priced part only.
    j["costComplete"] = !s.unpriced;
    return j;
}

// The rows in the table's order: sessions under their projects, the projects in the order of
// their sessions.
std::vector<const ReportRow*> inTableOrder(const Report& r) {
    // Points into the report's own rows, so the result is good only as long as `r` is.
    std::vector<const ReportRow*> order;
    for (const ReportRow& row : r.rows) order.push_back(&row);
    if (r.kind != ReportKind::session) return order;
    // The projects in the order they are first met, which becomes their rank in the sort.
    std::vector<std::string> projects;
    for (const ReportRow* row : order)
        if (std::find(projects.begin(), projects.end(), row->project) == projects.end())
            projects.push_back(row->project);
    // Must be stable, so that a project's sessions keep the report's order: rows A1, B1, A2 become
    // A1, A2, B1.
    std::stable_sort(order.begin(), order.end(), [&](const ReportRow* a, const ReportRow* b) {
        return std::find(projects.begin(), projects.end(), a->project) <
               std::find(projects.begin(), projects.end(), b->project);
    });
    return order;
}

// The heading, a line a row (and its models' rows, and its project's name above), the totals
// last; what is said of a block under way goes into `notes`.
std::vector<Line> linesOf(const Report& r, size_t width, std::vector<std::string>& notes) {
    const bool sessions = r.kind == ReportKind::session;
    std::vector<Line> lines;
    lines.push_back({labelHeading(r.kind),
                     {"Input", "Output", "Cache wr", "Cache rd", "Total", "Cost"},
                     "Models",
                     true,
                     false,
                     std::nullopt});
    // Null until the first heading is written, so that sessions without a project get theirs too
    // when they come first.
    const std::string* project = nullptr;
    for (const ReportRow* rowp : inTableOrder(r)) {
        const ReportRow& row = *rowp;
        // A change of name is enough to start a heading because inTableOrder() has put a project's
        // sessions side by side.
        if (sessions && (!project || *project != row.project)) {
            project = &row.project;
            Line heading;
            heading.label = ReportText::fit(
                row.project.empty() ? "(no project)" : Utf8::shown(row.project), width, true);
            heading.project = true;
            lines.push_back(std::move(heading));
        }
        // A session's label is cut to nine characters, the ellipsis included, so a longer one
        // shows its first eight. The JSON has it whole.
        Line l = lineOf(
            sessions ? ReportText::fit(row.label.empty() ? "(none)" : Utf8::shown(row.label), 9)
                     : row.label,
            row.sums, joinedModels(row.models));
        if (sessions) l.label = "  " + l.label;
        lines.push_back(std::move(l));
        // A project's row and a model's: its name where the models stand.
        for (const auto& [path, s] : row.byProject)
            lines.push_back(lineOf("  \u25B8", s,
                                   path.empty() ? "(no project)"
                                                : ReportText::fit(Utf8::shown(path), width, true)));
        // Indented one step deeper than the row they belong to, which for sessions is itself
        // indented under the project.
        for (const auto& [model, s] : row.byModel)
            lines.push_back(
                lineOf(sessions ? "    \u2514" : "  \u2514", s, ReportText::shortModel(model)));
        // The time left is held at zero or more, and the rate loses its fraction in the cast.
        if (row.active)
            notes.push_back("The block from " + row.label + " is under way: " +
                            minutesText(std::max<int64_t>(0, row.minutesLeft)) + " left, " +
                            ReportText::grouped(static_cast<int64_t>(row.tokensPerMinute)) +
                            " tokens a minute, " + ReportText::grouped(row.projectedTotal) +
                            " tokens by its end at this rate.");
    }
    // Has to stay the last line: table() draws its rule above lines.back().
    Line total = lineOf("Total", r.totals, "");
    total.strong = true;
    lines.push_back(std::move(total));
    return lines;
}

// The columns' widths from what they hold.
struct Layout {
    static constexpr size_t kFigures = 6;
    size_t label = 0;
    std::vector<size_t> figures = std::vector<size_t>(kFigures, 0);
    // Up to the models.
    size_t fixed() const {
        // Each figure column counts one more for the space before it: a label of 10 and six
        // figures of 8 make 10 + 6 * 9 = 64.
        size_t n = label;
        for (const size_t w : figures) n += 1 + w;
        return n;
    }
    static Layout of(const std::vector<Line>& lines) {
        Layout l;
        for (const Line& line : lines) {
            // A project's name runs across the table, so it must not widen the label column.
            if (!line.project) l.label = std::max(l.label, Utf8::chars(line.label));
            for (size_t k = 0; k < kFigures && k < line.figures.size(); ++k)
                l.figures[k] = std::max(l.figures[k], Utf8::chars(line.figures[k]));
        }
        return l;
    }
};

// The counts written short, and with `costToo` the cost.
void shorten(std::vector<Line>& lines, bool costToo) {
    for (Line& l : lines) {
        if (!l.sums) continue;
        const Sums& s = *l.sums;
        const int64_t counts[] = {s.input, s.output, s.creation, s.cacheRead, s.total()};
        for (size_t k = 0; k < 5; ++k) l.figures[k] = compactCount(counts[k]);
        // table() asks for this only when costs are shown; otherwise it would fill the emptied
        // cost cells again.
        if (costToo) l.figures[5] = compactCost(s);
    }
}

} // namespace

namespace ReportText {

std::string grouped(int64_t n) {
    // Negating the lowest int64_t would overflow. Adding 1 first, negating, then adding 1 as
    // unsigned gives its size, 9223372036854775808.
    const std::string digits = std::to_string(n < 0 ? -(n + 1) + 1ull : uint64_t(n));
    std::string out = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string missingPrice(const std::string& model, uint8_t unpriced) {
    // With this bit set the name says enough; otherwise the text names what of the model's use has
    // no price.
    if (unpriced & kNoModel) return model;
    return model + "'s " + unpricedText(unpriced);
}

// "claude-sonnet-4-5-20250929" becomes "sonnet-4-5". A name that is nothing but a dash and eight
// digits is kept, since the size must exceed 9.
std::string shortModel(const std::string& model) {
    std::string s = Utf8::shown(model.rfind("claude-", 0) == 0 ? model.substr(7) : model);
    // A date at the end: "-20250929".
    if (s.size() > 9 && s[s.size() - 9] == '-' &&
        s.find_first_not_of("0123456789", s.size() - 8) == std::string::npos)
        s.resize(s.size() - 9);
    return s;
}

std::string fit(const std::string& s, size_t width, bool fromLeft) {
    if (Utf8::chars(s) <= width) return s;
    // Must come before the cuts below, where width - 1 would wrap round.
    if (width == 0) return "";
    // Whole characters only: a cut never splits one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The ellipsis takes one of the `width` characters. With "abcdefgh" and a width of 4, keeping
    // the end starts at character 8 - 3 = 5, giving "…fgh"; keeping the start gives "abc…".
    if (fromLeft) return "\u2026" + s.substr(starts[starts.size() - (width - 1)]);
    return s.substr(0, starts[width - 1]) + "\u2026";
}

std::string table(const Report& r, const Context& c, bool colour, size_t width) {
    std::vector<std::string> notes;
    std::vector<Line> lines = linesOf(r, width, notes);
    if (c.noCost)
        for (Line& l : lines) l.figures[5].clear();
    Layout layout = Layout::of(lines);
    // Counts too long for the width are written short, and then costs.
    const bool shortCounts = layout.fixed() + 2 + 6 > width;
    if (shortCounts) {
        shorten(lines, false);
        layout = Layout::of(lines);
    }
    // Measured again after the counts were shortened: at a width of 80, 75 fixed columns need 83
    // and shorten the counts; if that brings them to 60, the costs stay whole. The 2 and 6 are the
    // gap before the models and their least width.
    const bool shortCosts = shortCounts && !c.noCost && layout.fixed() + 2 + 6 > width;
    if (shortCosts) {
        shorten(lines, true);
        layout = Layout::of(lines);
    }
    const size_t fixed = layout.fixed();
    // With a width of 100 and 70 fixed, the models get 28. The comparison keeps the unsigned
    // subtraction from wrapping, and the floor of 6 means a very narrow table may still run past
    // `width`.
    const size_t modelsW = std::max<size_t>(width > fixed + 2 ? width - fixed - 2 : 0, 6);
    const std::string bold = colour ? "\x1b[1m" : "", plain = colour ? "\x1b[0m" : "";
    const std::string dim = colour ? "\x1b[2m" : "";
    // The colour codes go on last, after padding and trimming, because they would count as
    // characters. A column with nothing in it has width 0 and is passed over.
    auto render = [&](const Line& l) {
        if (l.project) return bold + l.label + plain;
        std::string s = pad(l.label, layout.label, false);
        // (Appended piece by piece: GCC 12 warns wrongly of " " + a string here.)
        for (size_t k = 0; k < Layout::kFigures; ++k)
            if (layout.figures[k]) s.append(" ").append(pad(l.figures[k], layout.figures[k], true));
        if (!l.models.empty()) s.append("  ").append(fit(l.models, modelsW));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return (l.strong ? bold : std::string()) + s + (l.strong ? plain : std::string());
    };

    std::string heading = std::string("Claude Code usage, ") + reportKindName(r.kind);
    // Whole hours are written without a decimal point; the bound of 1e9 keeps the cast within
    // range.
    if (r.kind == ReportKind::blocks) // "5 h", "2.5 h"
        heading += " of " +
                   (c.windowHours == std::floor(c.windowHours) && std::fabs(c.windowHours) < 1e9
                        ? std::to_string(static_cast<long long>(c.windowHours))
                        : Format::shortestDecimal(c.windowHours)) +
                   " h";
    heading += " (" + c.timeZone;
    if (c.since || c.until)
        heading += ", " + (c.since ? c.since->text() : std::string("\u2026")) + " to " +
                   (c.until ? c.until->text() : std::string("\u2026"));
    if (!c.session.empty()) heading += ", session " + Utf8::shown(c.session);
    if (!c.project.empty()) {
        // A long project's name gives way, its end kept.
        const std::string project = Utf8::shown(c.project);
        // The 11 are ", project " and the closing parenthesis: a heading of 50 characters in a
        // width of 80 leaves 19 for the name.
        const size_t room =
            width > Utf8::chars(heading) + 11 ? width - Utf8::chars(heading) - 11 : 1;
        heading += ", project " + fit(project, std::max<size_t>(room, 1), true);
    }
    // Cut once more as a whole, since the time zone or session may be long too. The codes stay
    // outside the cut, so bold is always ended.
    std::string out = bold + fit(heading + ")", width) + plain + "\n";
    if (r.rows.empty()) return out + "No usage in the logs for this report.\n";
    // Stops one short: the totals are drawn after the rule.
    for (size_t i = 0; i + 1 < lines.size(); ++i) out += render(lines[i]) + "\n";
    std::string rule;
    // Built a piece at a time because the dash is several bytes in UTF-8.
    for (size_t i = 0; i < fixed; ++i) rule += "\u2500";
    out += dim + rule + plain + "\n" + render(lines.back()) + "\n";
    for (const auto& n : notes) out += wrapped(n, width);
    if (shortCounts)
        out += dim +
               wrapped(shortCosts ? "Counts and costs in K, M, B and T: thousands, millions, "
                                    "billions, trillions."
                                  : "Counts in K, M, B and T: thousands, millions, billions, "
                                    "trillions.",
                       width) +
               plain;
    if (r.totals.unpriced && !c.noCost) {
        std::string missing;
        // unpricedWhat runs parallel to unpricedModels, one entry for each model.
        for (size_t i = 0; i < r.unpricedModels.size(); ++i)
            missing.append(i ? ", " : "")
                .append(missingPrice(shortModel(r.unpricedModels[i]), r.unpricedWhat[i]));
        // The star is explained only when part of the total has a price; with none, the total
        // shows a dash and no star.
        out += wrapped(std::string(r.totals.priced ? "* " : "") + "No price for " + missing +
                           ": that cost is left out (add it under \"prices\" in settings.json).",
                       width);
    }
    if (!c.noCost)
        out += dim +
               wrapped("Costs are estimates from the prices of " + PriceTable::source() + " (" +
                           PriceTable::taken() + "), or a line's own figure.",
                       width) +
               plain;
    return out;
}

std::string json(const Report& r, const Context& c, bool* replaced) {
    nlohmann::json j;
    j["report"] = reportKindName(r.kind);
    j["timeZone"] = c.timeZone;
    // A limit or project not asked for is null, while "sessionAsked" below is left out altogether.
    j["since"] = c.since ? nlohmann::json(c.since->text()) : nlohmann::json();
    j["until"] = c.until ? nlohmann::json(c.until->text()) : nlohmann::json();
    j["project"] = c.project.empty() ? nlohmann::json() : nlohmann::json(c.project);
    if (!c.session.empty()) j["sessionAsked"] = c.session;
    const bool cost = !c.noCost;
    if (cost) {
        j["pricesTaken"] = PriceTable::taken();
        j["pricesFrom"] = PriceTable::source();
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const ReportRow& row : r.rows) {
        nlohmann::json o;
        switch (r.kind) {
        case ReportKind::session:
            o["session"] = row.label;
            o["project"] = row.project;
            break;
        case ReportKind::blocks:
            o["start"] = Time::formatISO(row.start, true);
            o["end"] = Time::formatISO(row.end, true);
            o["active"] = row.active;
            // The projection is given only for a block under way. Unlike in the table, the minutes
            // left are not held at zero, and the rate keeps one decimal: 1234.56 gives 1234.6.
            if (row.active) {
                o["minutesLeft"] = row.minutesLeft;
                o["tokensPerMinute"] = std::round(row.tokensPerMinute * 10) / 10;
                o["projectedTotalTokens"] = row.projectedTotal;
            }
            break;
        default:
            o["period"] = row.label;
        }
        o["firstActivity"] = Time::formatISO(row.first, true);
        o["lastActivity"] = Time::formatISO(row.last, true);
        // Merges the sums into the row itself, beside its other fields, not as an object of their
        // own.
        o.update(sumsJson(row.sums, cost));
        o["models"] = row.models;
        // Under each row: "breakdown" by model, "projects" by project.
        const auto under = [&](const std::vector<std::pair<std::string, Sums>>& of,
                               const char* list, const char* name) {
            // A row without such parts has no key for them, rather than an empty list.
            if (of.empty()) return;
            nlohmann::json b = nlohmann::json::array();
            for (const auto& [what, s] : of) {
                nlohmann::json m = sumsJson(s, cost);
                m[name] = what;
                b.push_back(std::move(m));
            }
            o[list] = std::move(b);
        };
        under(row.byModel, "breakdown", "model");
        under(row.byProject, "projects", "project");
        rows.push_back(std::move(o));
    }
    j["rows"] = std::move(rows);
    j["totals"] = sumsJson(r.totals, cost);
    if (cost) j["unpricedModels"] = r.unpricedModels;
    // `replaced` may be null. It is set before the attempt, so the caller reads a definite answer
    // either way.
    if (replaced) *replaced = false;
    try {
        // A strict dump throws on bytes that are not UTF-8, which names taken from logs or folders
        // may hold.
        return j.dump(2) + "\n";
    } catch (const nlohmann::json::type_error&) { // text that is not UTF-8
        if (replaced) *replaced = true;
        // The same layout again, with U+FFFD in place of the bad bytes, so the caller still gets
        // valid JSON and is told that text was changed.
        return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
}

} // namespace ReportText
