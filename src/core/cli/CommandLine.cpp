/*
 * Turns the program's argument words into one Choice: a mode with its options, or Mode::Error with
 * a message. The work is driven by a table of switches: each word is looked up there, its row says
 * how many words follow it, and a reader per group of options checks and stores them. The mode is
 * settled after the last word has been read, so options may stand before or after the switch that
 * chooses the mode. Checks on which options go together come last, since they need both the mode
 * and all values. The first fault found ends the reading and replaces whatever had been gathered.
 */
#include "core/cli/CommandLine.hpp"

#include "core/gauge/Format.hpp"
#include "core/gauge/StatusFormat.hpp"
#include "core/gauge/Theme.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace CommandLine {

namespace {

// How many words follow a switch: none for Flag, one for Value and RenderPath, two for IconPair.
// RenderPath differs from Value in that an empty word is refused before anything is stored;
// --chart uses it as well as --render.
enum class Kind { Flag, Value, IconPair, RenderPath };

// One row of the table. A row alone makes a word known and sets how many words it takes; storing
// its value needs a branch in one of the readers or, for a flag, a line in choose. A row owned by
// Launch is not checked against the mode, which is why the mode switches themselves carry it.
struct Switch {
    const char* name;
    Kind kind;
    Mode owner;                // the mode it belongs to; Launch for a mode's own switch
    Mode alsoOf = Mode::Error; // a second mode that takes it; Error for none
};

// Every switch the program knows.
constexpr Switch kSwitches[] = {
    {"--help", Kind::Flag, Mode::Launch},
    {"-h", Kind::Flag, Mode::Launch},
    {"--version", Kind::Flag, Mode::Launch},
    {"--render", Kind::RenderPath, Mode::Launch},
    {"--icon", Kind::IconPair, Mode::Launch},
    {"--status", Kind::Flag, Mode::Launch},
    {"--live-test", Kind::Flag, Mode::Launch},
    {"--dump", Kind::Flag, Mode::Launch},
    {"--json", Kind::Flag, Mode::Status, Mode::Report},
    {"--watch", Kind::Flag, Mode::Status},
    {"--format", Kind::Value, Mode::Status},
    {"--theme", Kind::Value, Mode::Render, Mode::Report},
    {"--frac", Kind::Value, Mode::Render},
    {"--compact", Kind::Flag, Mode::Render},
    {"--live", Kind::Flag, Mode::Render},
    {"--screen", Kind::Value, Mode::Render},
    {"--page", Kind::Value, Mode::Render},
    {"--sel", Kind::Value, Mode::Render},
    {"--press", Kind::Value, Mode::Render},
    {"--flash", Kind::Value, Mode::Render},
    {"--large", Kind::Flag, Mode::Render},
    {"--panel", Kind::Value, Mode::Icon},
    {"--report", Kind::Value, Mode::Launch},
    {"--since", Kind::Value, Mode::Report},
    {"--until", Kind::Value, Mode::Report},
    {"--breakdown", Kind::Flag, Mode::Report},
    {"--order", Kind::Value, Mode::Report},
    {"--tz", Kind::Value, Mode::Report},
    {"--week-start", Kind::Value, Mode::Report},
    {"--project", Kind::Value, Mode::Report},
    {"--chart", Kind::RenderPath, Mode::Report},
    {"--last", Kind::Value, Mode::Report},
    {"--active", Kind::Flag, Mode::Report},
    {"--by-project", Kind::Flag, Mode::Report},
    {"--id", Kind::Value, Mode::Report},
    {"--no-cost", Kind::Flag, Mode::Report},
};

// The switch that chooses a mode, for saying which one an option belongs to.
const char* modeSwitch(Mode m) {
    // Asked for the owners of options, which in the table are Render, Icon, Report and Status; the
    // default is there for the modes that own none.
    switch (m) {
    case Mode::Render:
        return "--render";
    case Mode::Icon:
        return "--icon";
    case Mode::Report:
        return "--report";
    case Mode::Status:
        return "--status";
    default:
        return "";
    }
}

// The whole word must match, so "--frac=0.5" is not found and ends as an unknown option. The
// pointer leads into the constant table, so choose can keep it after the loop.
const Switch* find(const std::string& word) {
    for (const Switch& s : kSwitches)
        if (word == s.name) return &s;
    return nullptr;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// A number of the C locale that is finite and from 0 to 1.
std::optional<double> fraction(const std::string& text) {
    const auto v = Format::parseDecimal(text);
    // The finite test is needed beside the range: a NaN compares false both with < 0 and with > 1
    // and would pass. Both ends are allowed.
    if (!v || !std::isfinite(*v) || *v < 0 || *v > 1) return std::nullopt;
    return v;
}

// Decimal digits with an optional "+", nothing else, that fit an int.
std::optional<int> count(const std::string& text) {
    // Index of the first digit: 1 after a "+", otherwise 0.
    const size_t i = !text.empty() && text[0] == '+' ? 1 : 0;
    // An empty text and a lone "+" both have no digits left here. Nine digits at most keeps the
    // value at 999999999 or less, below the 2147483647 of a 32-bit int, so atoi cannot overflow.
    // Leading zeros count towards the nine.
    if (i == text.size() || text.size() - i > 9) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    // Starts past the sign at text already known to be digits, so atoi has no failure to report.
    return std::atoi(text.c_str() + i);
}

std::string themeIds() {
    std::string ids;
    // The separator goes before each id but the first, when the list is still empty.
    for (const Theme& t : Theme::all()) ids += (ids.empty() ? "" : ", ") + t.id;
    return ids;
}

// Starts from a fresh Choice, so values read before the fault do not travel with the error.
Choice fault(std::string message) {
    Choice c;
    c.mode = Mode::Error;
    c.error = std::move(message);
    return c;
}

// The render options' values; an error message for the first that does not read.
std::optional<std::string> readRenderValue(const std::string& name, const std::string& v,
                                           RenderOptions& r) {
    // The common start of the messages below; each adds what would have been accepted.
    const std::string bad = "invalid value " + quoted(v) + " for " + name;
    if (name == "--theme") {
        const auto& all = Theme::all();
        // The id must match exactly, and the message lists the ids there are. This is also the
        // check for a report's theme.
        if (std::none_of(all.begin(), all.end(), [&](const Theme& t) { return t.id == v; }))
            return "unknown theme " + quoted(v) + "; the themes are " + themeIds();
        r.theme = v;
    } else if (name == "--frac" || name == "--flash") {
        const auto f = fraction(v);
        if (!f) return bad + ": a number from 0 to 1 is needed";
        (name == "--frac" ? r.frac : r.flash) = *f;
    } else if (name == "--screen") {
        if (v == "gauge")
            r.screen = RenderOptions::Screen::gauge;
        else if (v == "stats")
            r.screen = RenderOptions::Screen::stats;
        else if (v == "settings")
            r.screen = RenderOptions::Screen::settings;
        else
            return bad + ": gauge, stats or settings";
    } else {
        // Takes --page, --sel and --press, with --press as the last else: a further render option
        // with a value needs its own branch above, or it would be stored as a press. The number
        // has no upper bound here beyond that of count.
        const auto n = count(v);
        if (!n) return bad + ": a whole number from 0 is needed";
        if (name == "--page")
            r.page = *n;
        else if (name == "--sel")
            r.sel = *n;
        else
            r.press = *n;
    }
    return std::nullopt;
}

// The report's values; an error message for the first that does not read.
std::optional<std::string> readReportValue(const std::string& name, const std::string& v,
                                           ReportRequest& r) {
    const std::string bad = "invalid value " + quoted(v) + " for " + name;
    // A reference into the request, so what is set through it lands in r.
    ReportOptions& o = r.options;
    if (name == "--report") {
        const auto kind = reportKindNamed(v);
        if (kind) {
            o.kind = *kind;
            return std::nullopt;
        }
        return bad + ": daily, weekly, monthly, session or blocks";
    }
    if (name == "--since" || name == "--until") {
        // Each date is checked by itself here; whether the two are in order waits for choose, as
        // either may come first.
        const auto d = LocalDate::parse(v);
        if (!d) return "invalid date " + quoted(v) + " for " + name + ": YYYY-MM-DD";
        (name == "--since" ? o.since : o.until) = d;
    } else if (name == "--order") {
        if (v != "asc" && v != "desc") return bad + ": asc or desc";
        o.descending = v == "desc";
    } else if (name == "--week-start") {
        if (v != "monday" && v != "sunday") return bad + ": monday or sunday";
        o.weekStartsSunday = v == "sunday";
    } else if (name == "--tz") {
        // The zone is checked while reading, so a wrong name is reported as a command line fault.
        // The name goes into the request itself rather than its options.
        if (!Time::knownZone(v))
            return "unknown time zone " + quoted(v) + " for --tz: a name such as Europe/Berlin";
        r.timeZone = v;
    } else if (name == "--project") {
        if (v.empty()) return "--project needs a project's name";
        o.project = v;
    } else if (name == "--last") {
        const auto n = count(v);
        // count lets 0 through, so the lower bound is tested here; "+7" reads as 7.
        if (!n || *n < 1 || *n > ReportOptions::kMostLast)
            return bad + ": a whole number from 1 to " + std::to_string(ReportOptions::kMostLast);
        o.last = *n;
    } else if (name == "--id") {
        // An empty session stands for no --id when choose checks the report's kind, so an empty
        // one given by the user has to be refused here.
        if (v.empty()) return "--id needs a session's id";
        o.session = v;
    }
    return std::nullopt;
}

// "0.1,0.5,1": each piece a fraction; an error message for the first that is not.
std::optional<std::string> readFractions(const std::string& list, std::vector<double>& out) {
    // For "0.1,0.5,1" the commas are found at 3 and 7, so the pieces start at 0, 4 and 8. The
    // third search finds no comma and uses the length, 9, as the end, which also stops the loop.
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string piece = list.substr(start, comma - start);
        // Catches an empty list, two commas in a row and a trailing comma: after "0.5," the start
        // equals the length, which substr allows, and the piece is empty.
        if (piece.empty()) return "empty fraction in " + quoted(list) + " for --icon";
        const auto f = fraction(piece);
        if (!f)
            return "invalid fraction " + quoted(piece) +
                   " for --icon: numbers from 0 to 1, separated by commas";
        // Pieces before a bad one are already in `out` when the error returns; choose drops them
        // with the rest of its Choice.
        out.push_back(*f);
        if (comma == list.size()) return std::nullopt;
        start = comma + 1;
    }
}

// The value words a switch takes, from args[i + 1] on; `i` left on the last word it took.
std::optional<std::string> readValues(const Switch& s, const std::vector<std::string>& args,
                                      size_t& i, Choice& c) {
    // Bound to the switch's own element, so it still names the switch after `i` has moved on to
    // the values.
    const std::string& word = args[i];
    // Words after the switch. `i` is a valid index, so the subtraction cannot wrap below zero.
    const size_t left = args.size() - 1 - i;
    switch (s.kind) {
    case Kind::Flag:
        break;
    case Kind::RenderPath:
        // Any word is a path, also one that looks like an option.
        if (left < 1 || args[i + 1].empty()) return word + " needs an output file";
        (word == "--chart" ? c.report.chart : c.render.out) = args[++i];
        break;
    case Kind::IconPair:
        // Both words must be there before either is taken; "--icon out.png" alone leaves one and
        // stops here.
        if (left < 2 || args[i + 1].empty())
            return "--icon needs an output file and a list of fractions";
        c.iconPath = args[++i];
        // The second step moves `i` onto the list, so the loop in choose goes on after both words.
        return readFractions(args[++i], c.iconFractions);
    case Kind::Value: {
        // The next word is taken as the value whatever it looks like: "--project --json" asks for
        // a project called "--json", while "--since --until" fails as an invalid date.
        if (left < 1) return word + " needs a value";
        if (word == "--format") {
            const std::string& v = args[++i];
            // check returns the reason a template does not read, or nothing when it does, so a bad
            // template is reported before any mode starts.
            if (const auto why = StatusFormat::check(v)) return "--format: " + *why;
            c.format = v;
            break;
        }
        if (word == "--panel") {
            const std::string& v = args[++i];
            if (v != "white" && v != "light" && v != "dark")
                return "invalid value " + quoted(v) + " for --panel: white, light or dark";
            c.iconPanel = v;
            break;
        }
        // --report is named because its row belongs to Launch. --theme belongs to Render though a
        // report takes it too, so it goes on to the render reader below.
        if (s.owner == Mode::Report || word == "--report")
            return readReportValue(word, args[++i], c.report);
        // Stored for both modes, as the mode may not be known yet. The copy must come before the
        // next line moves `i`.
        if (word == "--theme") c.report.theme = args[i + 1]; // checked as the render's is
        return readRenderValue(word, args[++i], c.render);
    }
    }
    return std::nullopt;
}

// The words that choose a mode, and theirs; the status line's options alone choose it too.
constexpr std::pair<const char*, Mode> kModeWords[] = {
    {"--version", Mode::Version}, {"--render", Mode::Render}, {"--icon", Mode::Icon},
    {"--report", Mode::Report},   {"--status", Mode::Status}, {"--live-test", Mode::LiveTest},
    {"--dump", Mode::Dump},
};

// The mode asked for; help whatever else is given.
Mode modeOf(const std::map<std::string, bool>& seen, bool statusModifiers) {
    if (seen.count("--help") || seen.count("-h")) return Mode::Help;
    // Returns the first match in table order. With several mode words the pick does not matter,
    // because choose then refuses the pair.
    for (const auto& [word, mode] : kModeWords)
        if (seen.count(word)) return mode;
    // Reached with no mode word: "--json" alone gives Status. In "--report daily --json" the
    // report was found above, so the same modifier changes nothing.
    return statusModifiers ? Mode::Status : Mode::Launch;
}

} // namespace

// args[0] is taken to be the program's name and skipped; with nothing after it the result is
// Launch with a default Choice.
Choice choose(const std::vector<std::string>& args) {
    Choice c;
    std::map<std::string, bool> seen;
    std::vector<const Switch*> options; // the modes' options given, in order
    bool statusModifiers = false;
    // readValues also moves `i`, so each turn begins at a word that is not some switch's value.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        const Switch* s = find(word);
        if (!s) {
            // A lone "-" is too short to be called an option and is reported as an unexpected
            // argument.
            if (word.size() > 1 && word[0] == '-') return fault("unknown option " + quoted(word));
            return fault("unexpected argument " + quoted(word));
        }
        // Looking a word up adds it as false, and it is set to true just below or the function
        // returns. The keys are therefore the switches met so far, and count is enough to ask for
        // one later. "-h" and "--help" are separate words here.
        if (seen[word]) return fault(quoted(word) + " given twice");
        seen[word] = true;
        // Values are checked before the mode is known, so "--help --frac 2" reports the bad
        // fraction rather than giving help.
        if (auto e = readValues(*s, args, i, c)) return fault(*e);
        if (s->owner != Mode::Launch) options.push_back(s);
        // True for --json, --watch and --format, though --json may turn out to belong to a report.
        if (s->owner == Mode::Status) statusModifiers = true;
        // Flags that have one meaning are stored at once. --json and --watch wait until the mode
        // is settled, since --json goes to a different field for a report.
        if (word == "--breakdown") c.report.options.breakdown = true;
        if (word == "--active") c.report.options.activeOnly = true;
        if (word == "--by-project") c.report.options.byProject = true;
        if (word == "--no-cost") c.report.noCost = true;
        if (s->kind == Kind::Flag && s->owner == Mode::Render) {
            if (word == "--compact") c.render.compact = true;
            if (word == "--live") c.render.live = true;
            if (word == "--large") c.render.large = true;
        }
    }
    c.mode = modeOf(seen, statusModifiers);
    if (c.mode != Mode::Help) {
        // Filled in the order of kModeWords, not of the command line: "--dump --render a.png" is
        // reported as '--render' and '--dump'. With three modes given, the first two are named.
        std::vector<std::string> given;
        for (const auto& [word, mode] : kModeWords)
            if (seen.count(word)) given.push_back(word);
        const std::vector<std::string>& modes = given; // const: std::quoted is not meant
        if (modes.size() > 1)
            return fault(quoted(modes[0]) + " and " + quoted(modes[1]) +
                         " are two modes: give one at a time");
    }
    // Catches an option without its mode as well as one with the wrong mode: "--theme" with a
    // valid id but no mode leaves Launch, which is neither owner nor second mode. The message
    // names the owner alone, so "--dump --json" points to --status.
    for (const Switch* s : options)
        if (c.mode != Mode::Help && c.mode != s->owner && c.mode != s->alsoOf)
            return fault(quoted(s->name) + " is an option of " + modeSwitch(s->owner));
    if (c.mode == Mode::Status) {
        c.json = seen.count("--json") > 0;
        c.watch = seen.count("--watch") > 0;
    }
    // This mode comes from --report alone, so the kind tested below is the one the user gave.
    if (c.mode == Mode::Report) {
        c.report.json = seen.count("--json") > 0;
        const ReportOptions& o = c.report.options;
        // Equal dates pass and ask for a single day.
        if (o.since && o.until && *o.since > *o.until)
            return fault("--since " + o.since->text() + " is after --until " + o.until->text());
        if (!c.report.chart.empty() && o.kind != ReportKind::daily &&
            o.kind != ReportKind::weekly && o.kind != ReportKind::monthly)
            return fault("--chart draws a daily, weekly or monthly report");
        // Asked of `seen`, which tells a theme the user gave from whatever the field holds by
        // default.
        if (seen.count("--theme") && c.report.chart.empty())
            return fault("--theme goes with --chart");
        // When both dates are given beside --last, the message names --since.
        if (o.last && (o.since || o.until))
            return fault(std::string("--last and ") + (o.since ? "--since" : "--until") +
                         " both say which days: give one");
        if (o.activeOnly && o.kind != ReportKind::blocks)
            return fault("--active goes with --report blocks");
        // An empty session means --id was not given, which holds because readReportValue refuses
        // an empty id.
        if (!o.session.empty() && o.kind != ReportKind::session)
            return fault("--id goes with --report session");
        if (o.byProject && o.kind == ReportKind::session)
            return fault("--by-project goes with a daily, weekly, monthly or blocks report: a "
                         "session has one project");
        if (c.report.noCost && !c.report.chart.empty())
            return fault("--no-cost goes without --chart, which gives the cost");
    }
    return c;
}

// Printed as it stands, with its own line breaks and indentation. Nothing ties it to kSwitches, so
// a switch added, renamed or given other values there must be changed here by hand. A closing
// bracket followed directly by a double quote would end the raw string early.
std::string usage() {
    return R"(Usage: dramwell [MODE]

Without a mode, dramwell is the tray application: a fuel gauge for Claude Code usage in the
system tray, with the device in a popup and a mini player. A second start opens the running
one's popup.

Modes (none needs a display):
  --status [--json] [--watch] [--format TEMPLATE]
                     print the gauge as one line for a status bar: the readout beside the
                     icon ("est" after an estimate), or with --json one JSON object (text,
                     tooltip, class, percentage, alt, source, age, pace, and with a live
                     reading limits and binding); --watch keeps running and prints a line
                     whenever it changes, and ends with status 1 when its output goes away.
                     --json or --watch alone imply --status. Asks the running tray
                     application when there is one. Prints "--" when no logs and no live
                     reading were found. Run by Claude Code as its status line, it reads what
                     Claude Code writes on standard input (its own live figures, the model,
                     the context) and prints a line fit for Claude Code's status bar.
                     --format fills TEMPLATE's fields: {session} {week} (percent left),
                     {session_reset} {week_reset} (time until the refill), {binding} (the
                     limit that binds), {model}, {context} (context used), {cost}, {pace},
                     {source}; a field without a value drops out with the text before it.
  --dump             print what Claude Code's logs hold
  --live-test        ask the usage endpoint once and print the session and week readings,
                     every other limit, the one that binds and extra usage; on a failure, say
                     why and end with status 1
  --icon OUT.png FRACTIONS [--panel white|light|dark]
                     write a sheet of tray icons for a comma-separated list of fractions
                     (numbers from 0 to 1), on white or on a light or dark panel's colour
  --render OUT.png [--theme ID] [--frac F] [--compact] [--live]
           [--screen gauge|stats|settings] [--page N] [--sel N] [--press N] [--flash F]
           [--large]
                     write a preview of the device
  --report daily|weekly|monthly|session|blocks
           [--since YYYY-MM-DD] [--until YYYY-MM-DD] [--last N] [--project NAME]
           [--breakdown] [--by-project] [--order asc|desc] [--tz ZONE]
           [--week-start monday|sunday] [--active] [--id SESSION] [--no-cost] [--json]
           [--chart OUT.png [--theme ID]]
                     print the tokens and estimated cost of Claude Code's logs by day,
                     week, month, session or five-hour block, each response counted once;
                     --last N keeps the last N days, weeks or months (days for sessions
                     and blocks), --breakdown adds a row per model, --by-project one per
                     project, --active keeps the block under way, --id one session (its
                     id or the start of it) by model, --no-cost leaves costs out, --json
                     prints JSON, --chart draws the periods as a picture; days follow --tz
                     (the local zone by default); prices from @pydantic/genai-prices
  -h, --help         print this help
  --version          print the version

Exit status: 0 done, 1 a failure (a file not written, no live reading), 2 a command line
that does not read.
)";
}

} // namespace CommandLine
