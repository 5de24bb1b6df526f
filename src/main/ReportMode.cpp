/*
 * Turns the logs into a usage report on stdout, and a chart when asked for. The request's time
 * zone is put in place first, then settings and prices are read, the logs are read in one pass,
 * and the report is built from them and written as a table or JSON. What was left out, replaced or
 * unpriced is told afterwards on stderr, so piped output holds the report alone. Bad prices, a
 * report fault or a failed chart end with 1; missing logs do not.
 */
#include "ReportMode.hpp"

#include "core/gauge/Readout.hpp"
#include "core/report/ChartSpan.hpp"
#include "core/report/ReportText.hpp"
#include "core/settings/Store.hpp"
#include "core/system/ClaudeDirs.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Note.hpp"
#include "core/system/Paths.hpp"
#include "core/system/StdOut.hpp"
#include "core/system/Terminal.hpp"
#include "core/usage/Utf8.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

// The local zone's name: TZ's, else the one /etc/localtime links to.
std::string localZoneName() {
    // An empty TZ counts as unset here. A leading colon is dropped: ":Europe/Paris" gives
    // "Europe/Paris".
    if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
    char target[512];
    // readlink adds no terminating null, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        const std::string path(target, static_cast<size_t>(n));
        const size_t at = path.find("zoneinfo/");
        // 9 is the length of "zoneinfo/": in "/usr/share/zoneinfo/Europe/Paris" it is found at 11,
        // and the name starts at 20.
        if (at != std::string::npos) return path.substr(at + 9);
    }
    return "local time";
}

bool colourWanted() {
    return ::isatty(STDOUT_FILENO) && !Terminal::noColor() && !Terminal::dumb();
}

} // namespace

int runReport(const CommandLine::ReportRequest& request, const ChartWriter& chart) {
    // Must come before anything works with local time. It changes the whole process's environment,
    // so localZoneName() later names this zone too.
    if (!request.timeZone.empty()) {
        ::setenv("TZ", request.timeZone.c_str(), 1);
        ::tzset();
    }
    // Settings it cannot read are said, and their defaults used, as the tray does.
    Store store(Store::userLocationsReadOnly());
    store.setNoticeHandler(noteOnStderr);
    const std::string settings = store.locations().settingsFile;
    PriceTable prices = PriceTable::shipped();
    if (const auto raw = Store::peekRaw(settings, "prices"))
        if (const auto error = prices.addFromSettings(*raw)) {
            std::fprintf(stderr, "dramwell: %s: %s\n", settings.c_str(), error->c_str());
            return 1;
        }
    ReportOptions options = request.options;
    // The window's length comes from the settings, replacing whatever the request's options held.
    options.windowHours = store.get(Settings::windowHours);
    const auto folders = ClaudeDirs::logFolders(store.get(Settings::projectsPath));
    const ReportLogs logs = ReportLogsRead::read(folders, UsageReport::needsProjectPaths(options));
    const Report report = UsageReport::build(logs, options, prices, Clock::system().now());

    if (!report.fault.empty()) {
        std::fprintf(stderr, "dramwell: %s\n", Utf8::shown(report.fault).c_str());
        return 1;
    }
    // Filled by position, so the order must match the fields of Context. The report's own start,
    // when it has one, goes before the requested one.
    const ReportText::Context context{
        localZoneName(),     report.since ? report.since : options.since,
        options.until,       options.project,
        options.windowHours, options.session,
        request.noCost};
    bool replaced = false;
    const std::string text =
        request.json ? ReportText::json(report, context, &replaced)
                     : ReportText::table(report, context, colourWanted(), Terminal::width(80));
    StdOut::write(text);

    if (replaced)
        std::fprintf(stderr, "dramwell: some names are not UTF-8; their bytes that are not are "
                             "written as U+FFFD\n");
    if (logs.setAside.any())
        std::fprintf(stderr, "dramwell: %s\n", logs.setAside.describe().c_str());
    // The verb follows the lines when there is one file: "1 line in 1 file is", "3 lines in 1 file
    // are", "3 lines in 2 files are".
    if (logs.linesNotUtf8)
        std::fprintf(stderr, "dramwell: %zu %s in %zu %s not UTF-8 and left out\n",
                     logs.linesNotUtf8, logs.linesNotUtf8 == 1 ? "line" : "lines",
                     logs.filesNotUtf8,
                     logs.filesNotUtf8 == 1 ? (logs.linesNotUtf8 == 1 ? "file is" : "file are")
                                            : "files are");
    if (logs.costsRefused && !request.noCost)
        std::fprintf(stderr,
                     "dramwell: %zu lines give a cost of over $%.0f for one response, which no "
                     "real bill has; they are priced as lines without one\n",
                     logs.costsRefused, ReportLogsRead::kMaxResponseCost);

    if (logs.foldersRead.empty())
        std::fprintf(stderr, "dramwell: %s; looked in %s\n", Readout::kNoLogs,
                     ClaudeDirs::join(folders).c_str());
    if (logs.unreadable.count)
        std::fprintf(stderr, "dramwell: %s\n", logs.unreadable.describe().c_str());
    // unpricedModels and unpricedWhat are read by the same index, so they must run in parallel.
    // Without costs the loop never starts.
    for (size_t i = 0; !request.noCost && i < report.unpricedModels.size(); ++i)
        std::fprintf(
            stderr,
            "dramwell: no price for %s, so that cost is left out (add it under "
            "\"prices\" in settings.json)\n",
            ReportText::missingPrice(Utf8::shown(report.unpricedModels[i]), report.unpricedWhat[i])
                .c_str());
    // An empty writer, the default argument, skips the chart. The text is already out by now, so a
    // chart that fails changes only the exit status.
    if (!request.chart.empty() && chart) {
        if (const auto why = chart(report, request.chart, request.theme)) {
            std::fprintf(stderr, "dramwell: cannot write %s: %s\n", request.chart.c_str(),
                         why->c_str());
            return 1;
        }
        if (const ChartSpan span = ChartSpan::of(report); span.leftOut())
            std::fprintf(stderr, "dramwell: the chart shows %s\n", span.text().c_str());
    }
    return 0;
}
