/*
 * Turns one benchmark program into a parent that measures and children that run. sideBySideMain
 * picks the role: without the child variable or a listing flag it calls runParent, which asks the
 * library for the selected names, spawns the program for one case at a time with an exact filter,
 * and reads the JSON report from a temporary file. The results become a table of medians, then the
 * ratios of the comparisons. Comparisons and child settings sit in one registry that compare and
 * childEnvironment fill, so both must be called before sideBySideMain.
 */
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/FileInputStream.h"
#include "engine/io/Streams.h"
#include "engine/util/JSON.h"

extern char** environ;

namespace bench {

namespace {

// Its presence marks a child; without it a spawned copy would act as a parent and spawn children
// of its own.
const char* const kChildVariable = "TESSEL_BENCH_CHILD";

struct Setting {
    std::string prefix, variable, value;
};

struct Registry {
    std::vector<Comparison> comparisons;
    std::vector<Setting> settings;
};

// A function-local static is built on first use, so compare and childEnvironment can run from the
// initialisers of other source files, whose order the language leaves open.
Registry& registry() {
    static Registry r;
    return r;
}

// What became of a child. status is the raw wait4 status and has a meaning only when started is
// true, which also holds for a child whose execve failed, since the fork had worked.
struct Outcome {
    bool started = false;
    int status = 0;
    double peakMiB = -1;
};

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Runs this program again with args and the extra variables, its standard
// output thrown away (the parent prints the table); standard error stays the
// parent's.
Outcome spawn(const std::string& self, const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& extra) {
    Outcome outcome;
    // Everything the child needs is built before the fork.
    std::vector<std::string> argStrings = {self};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argStrings, which must not change from here on, as execve reads them;
    // the null pointer ends the list.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = {std::string(kChildVariable) + "=1"};
    for (const auto& [name, value] : extra) envStrings.push_back(name + "=" + value);
    // The parent's environment follows, minus the names set above, so that no inherited value
    // competes with the one meant for the child.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = name == kChildVariable;
        for (const auto& x : extra) replaced = replaced || x.first == name;
        if (!replaced) envStrings.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Close-on-exec drops this descriptor in the child, while the copy dup2 puts on standard
    // output stays open across execve. If the open fails, the child keeps the parent's output.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execve(self.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, which then reports exit status 127.
        _exit(127);
    }
    if (null >= 0) ::close(null);
    if (pid < 0) return outcome;
    struct rusage usage {};
    pid_t waited;
    // A signal may interrupt the wait, which is then repeated. Unlike waitpid, wait4 also hands
    // back the child's resource usage.
    while ((waited = wait4(pid, &outcome.status, 0, &usage)) < 0 && errno == EINTR) {
    }
    outcome.started = waited == pid;
    // Linux gives ru_maxrss in KiB: 204800 becomes 200 MiB.
    outcome.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return outcome;
}

std::string describeExit(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The figures of one case, from one child or as medians over the rounds. ok is set only on the
// medians and stays false for a failed case, which the comparisons check.
struct CaseResult {
    bool ok = false;
    double ns = -1;  // per iteration: real or CPU time, see the header
    double peakMiB = -1;
    std::map<std::string, double> counters;
};

// Brings the report's units to one scale: 2.5 with "us" is 2500. A unit not listed, "ns" among
// them, passes unchanged.
double toNanoseconds(double t, const std::string& unit) {
    if (unit == "us") return t * 1e3;
    if (unit == "ms") return t * 1e6;
    if (unit == "s") return t * 1e9;
    return t;
}

// User counters stand in the report beside the library's own fields, at the same level, so a
// number is taken for a counter when its key is not in this list. A numeric field missing here
// would show up in the table as a counter.
bool isStandardField(const std::string& key) {
    static const char* const kFields[] = {
        "name",          "family_index", "per_family_instance_index", "run_name",         "run_type",
        "repetitions",   "threads",      "repetition_index",          "iterations",       "real_time",
        "cpu_time",      "time_unit",    "bytes_per_second",          "items_per_second", "label",
        "aggregate_name", "aggregate_unit", "error_occurred",         "error_message"};
    return std::find_if(std::begin(kFields), std::end(kFields),
                        [&key](const char* f) { return key == f; }) != std::end(kFields);
}

// The library writes a figure that is not a number (the spread of a counter
// that is 0 in every repetition) as a bare NaN or Infinity, which is not
// JSON: such values become null.
std::string withoutBareNumbers(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') inString = true;
        // Looks past a minus sign, so that -Infinity becomes null as a whole and not -null. In -5
        // a digit follows, and the minus is copied as usual.
        size_t j = i + (c == '-' ? 1 : 0);
        // The words true and false contain none of these letters and null is exempted, so valid
        // JSON comes through as it was.
        if (j < text.size() && (text[j] == 'N' || text[j] == 'I' || text[j] == 'n' || text[j] == 'i') &&
            text.compare(j, 4, "null") != 0) {
            while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
            out += "null";
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// Reads the figures of name from a child's Google Benchmark report; returns
// the reason when there are none.
std::string readReport(const std::string& path, const std::string& name, CaseResult& result) {
    util::JSON report;
    try {
        io::FileInputStream in(path);
        report.parse(withoutBareNumbers(io::readAllText(in)));
    } catch (const std::exception& e) {
        return std::string("unreadable report: ") + e.what();
    }
    if (!report.hasArray("benchmarks")) return "the report lists no benchmarks";
    const bool realTime = name.size() >= 10 && name.compare(name.size() - 10, 10, "/real_time") == 0;
    // The median of repetitions when there is one, else the mean of the runs.
    const util::JSON* median = nullptr;
    std::vector<const util::JSON*> runs;
    for (const util::JSON& b : report.getArray("benchmarks")) {
        if (!b.isObject()) continue;
        // An aggregate's name has a suffix such as _median, while its run_name stays that of the
        // case, so run_name is preferred.
        const std::string runName = b.hasString("run_name") ? b.getString("run_name") : b.getString("name");
        if (runName != name) continue;
        if (b.hasBool("error_occurred") && b.getBool("error_occurred"))
            return b.hasString("error_message") ? b.getString("error_message") : "an error";
        const std::string type = b.hasString("run_type") ? b.getString("run_type") : "iteration";
        if (type == "aggregate") {
            if (b.hasString("aggregate_name") && b.getString("aggregate_name") == "median") median = &b;
        } else {
            runs.push_back(&b);
        }
    }
    // The median stands alone when there is one; averaging it with the single runs would count
    // them twice.
    std::vector<const util::JSON*> chosen = median ? std::vector<const util::JSON*>{median} : runs;
    if (chosen.empty()) return "the report holds no time for it";
    double sum = 0;
    for (const util::JSON* b : chosen) {
        const char* field = realTime ? "real_time" : "cpu_time";
        if (!b->hasNumber(field) || !b->hasString("time_unit")) return "the report holds no time for it";
        sum += toNanoseconds(b->getDouble(field), b->getString("time_unit"));
        // Counters add up over the chosen entries and are divided below, as the time is: 10 and 14
        // from two runs give 12.
        for (const auto& [key, value] : b->getObject())
            if (value.isNumber() && !isStandardField(key)) result.counters[key] += value.getDouble();
    }
    const double n = static_cast<double>(chosen.size());
    result.ns = sum / n;
    for (auto& [key, value] : result.counters) value /= n;
    // Written as a negation so that a time that is not a number fails too; the ratios later divide
    // by this value.
    if (!(result.ns > 0)) return "its time is not above zero";
    return std::string();
}

// Escapes a benchmark name for the library's filter (a regular expression).
std::string exactFilter(const std::string& name) {
    // The anchors keep a name from selecting longer ones: ^BM_Copy/8$ does not match BM_Copy/80.
    std::string out = "^";
    for (char c : name) {
        if (std::strchr(".^$|()[]{}*+?\\", c)) out += '\\';
        out += c;
    }
    return out + "$";
}

std::string formatTime(double ns) {
    char buffer[32];
    if (ns >= 1e9)
        std::snprintf(buffer, sizeof buffer, "%.3f s", ns / 1e9);
    else if (ns >= 1e6)
        std::snprintf(buffer, sizeof buffer, "%.3f ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(buffer, sizeof buffer, "%.3f us", ns / 1e3);
    else
        std::snprintf(buffer, sizeof buffer, "%.2f ns", ns);
    return buffer;
}

std::string programName(const std::string& self) {
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? self : self.substr(slash + 1);
}

int runParent(int argc, char** argv) {
    std::string self = "/proc/self/exe";
    char path[4096];
    // readlink adds no terminator, so the length it returns sets the string. If it fails, self
    // stays the link, which in the forked child still leads to this program.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) self.assign(path, static_cast<size_t>(n));
    const std::string program = programName(self);

    std::vector<std::string> flags;  // for every child
    std::string filter;
    int roundCount = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (startsWith(a, "--rounds=")) {
            // Skips the nine characters of --rounds=. atoi gives 0 for text that is no number,
            // which the check below turns away.
            roundCount = std::atoi(a.c_str() + 9);
            if (roundCount < 1) {
                std::fprintf(stderr, "%s: --rounds needs a count of 1 or more\n", program.c_str());
                return 1;
            }
        } else if (startsWith(a, "--benchmark_filter="))
            filter = a;
        else if (startsWith(a, "--benchmark_out") || startsWith(a, "--benchmark_format"))
            std::fprintf(stderr, "%s: %s is ignored: the table goes to the standard output\n", program.c_str(),
                         a.c_str());
        else
            flags.push_back(a);
    }

    // The library itself says which cases the filter selects. Listed here,
    // into a string: a child's standard output may also carry what static
    // initialisers print.
    std::vector<std::string> listArgs = {self, "--benchmark_list_tests=true"};
    if (!filter.empty()) listArgs.push_back(filter);
    std::vector<char*> listArgv;
    for (std::string& a : listArgs) listArgv.push_back(a.data());
    listArgv.push_back(nullptr);
    int listArgc = static_cast<int>(listArgs.size());
    benchmark::Initialize(&listArgc, listArgv.data());
    std::ostringstream listed;
    benchmark::ConsoleReporter lister;
    lister.SetOutputStream(&listed);
    lister.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&lister);
    std::vector<std::string> names;
    std::istringstream lines(listed.str());
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    if (names.empty()) {
        std::fprintf(stderr, "%s: no benchmark matches the filter\n", program.c_str());
        return 1;
    }

    size_t width = 4;
    for (const std::string& name : names) width = std::max(width, name.size());
    const int w = static_cast<int>(width);
    std::printf("Each case alone in a fresh process; time per iteration (real time for /real_time cases, else "
                "CPU time), peak = the process's peak resident size%s.\n\n",
                roundCount > 1 ? ", medians of the rounds" : "");

    // One case in a child of its own; the reason when it cannot report.
    auto runCase = [&](const std::string& name, CaseResult& result) -> std::string {
        // mkstemp replaces the X's and creates the file, so no two runs share a name; the child
        // then opens it by path.
        char outPath[] = "/tmp/tessel-bench-XXXXXX";
        const int fd = mkstemp(outPath);
        if (fd < 0) return "no temporary file for its report";
        ::close(fd);
        std::vector<std::string> args = flags;
        args.push_back("--benchmark_filter=" + exactFilter(name));
        args.push_back(std::string("--benchmark_out=") + outPath);
        args.push_back("--benchmark_out_format=json");
        args.push_back("--benchmark_format=json");
        std::vector<std::pair<std::string, std::string>> extra;
        for (const Setting& s : registry().settings)
            if (startsWith(name, s.prefix.c_str())) extra.emplace_back(s.variable, s.value);
        const Outcome run = spawn(self, args, extra);
        std::string why;
        if (!run.started)
            why = "the child process could not be started";
        else if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
            why = "the child process failed (" + describeExit(run.status) + ")";
        else
            why = readReport(outPath, name, result);
        ::unlink(outPath);
        result.peakMiB = run.peakMiB;
        return why;
    };

    // Rounds go through every case in turn, so that a change of the load on
    // a shared machine falls on ours and its anchor alike; each figure is the
    // median of the rounds.
    std::map<std::string, std::vector<CaseResult>> rounds;
    std::map<std::string, std::string> failed;
    for (int round = 0; round < roundCount; ++round) {
        if (roundCount > 1) std::fprintf(stderr, "%s: round %d of %d\n", program.c_str(), round + 1, roundCount);
        for (const std::string& name : names) {
            // A case that failed once is not run again, and its results from earlier rounds are
            // not shown, because the table looks in failed first.
            if (failed.count(name)) continue;
            CaseResult result;
            const std::string why = runCase(name, result);
            if (why.empty())
                rounds[name].push_back(result);
            else
                failed[name] = why;
        }
    }
    // Sorts its own copy: {9, 1, 4, 2} gives (2 + 4) / 2 = 3. The list must not be empty, or v[n /
    // 2 - 1] would read out of range; a case that did not fail has one result per round, so at
    // least one.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::printf("%-*s %14s %12s  counters\n", w, "case", "time", "peak MiB");
    std::map<std::string, CaseResult> results;
    std::vector<std::string> failures;
    for (const std::string& name : names) {
        // Creates an entry even for a failed case, with ok false, so that the ratios can tell it
        // from a case the filter left out.
        CaseResult& result = results[name];
        auto why = failed.find(name);
        if (why != failed.end()) {
            failures.push_back(name + ": " + why->second);
            std::printf("%-*s %14s %12s  %s\n", w, name.c_str(), "-", "-", why->second.c_str());
            continue;
        }
        const std::vector<CaseResult>& runs = rounds[name];
        std::vector<double> times, peaks;
        std::map<std::string, std::vector<double>> counters;
        for (const CaseResult& r : runs) {
            times.push_back(r.ns);
            peaks.push_back(r.peakMiB);
            for (const auto& [key, value] : r.counters) counters[key].push_back(value);
        }
        result.ok = true;
        result.ns = median(times);
        result.peakMiB = median(peaks);
        for (const auto& [key, values] : counters) result.counters[key] = median(values);
        std::string text;
        for (const auto& [key, value] : result.counters) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "%s%s=%.4g", text.empty() ? "" : " ", key.c_str(), value);
            text += buffer;
        }
        std::printf("%-*s %14s %12.1f  %s\n", w, name.c_str(), formatTime(result.ns).c_str(), result.peakMiB,
                    text.c_str());
    }
    std::fflush(stdout);

    bool header = false;
    for (const Comparison& c : registry().comparisons) {
        auto ours = results.find(c.ours);
        auto anchor = results.find(c.anchor);
        if (ours == results.end() || anchor == results.end()) continue;  // not selected
        if (!header) {
            // The label column is 2 * w + 3 wide: two names and " / ". The heading's own 13
            // characters leave 2 * w - 10 to pad; with w = 20 that is 13 + 30 = 43.
            std::printf("\nours / anchor%*s %8s %8s  metric\n", 2 * w - 10, "", "time", "peak");
            header = true;
        }
        const std::string label = c.ours + " / " + c.anchor;
        if (!ours->second.ok || !anchor->second.ok) {
            std::printf("%-*s %8s %8s\n", 2 * w + 3, label.c_str(), "-", "-");
            continue;
        }
        // Ours over anchor, so below 1 ours needs less: 50 ns against 100 ns prints 0.50x. Seven
        // columns and the x fill the eight of the heading.
        std::printf("%-*s %7.2fx %7.2fx", 2 * w + 3, label.c_str(), ours->second.ns / anchor->second.ns,
                    ours->second.peakMiB / anchor->second.peakMiB);
        if (!c.metric.empty()) {
            auto a = ours->second.counters.find(c.metric);
            auto b = anchor->second.counters.find(c.metric);
            // A metric that is missing or not above zero on either side gets no ratio, and makes
            // the program exit with 1.
            if (a == ours->second.counters.end() || b == anchor->second.counters.end() || !(a->second > 0) ||
                !(b->second > 0)) {
                std::printf("  %s -", c.metric.c_str());
                failures.push_back(label + ": no counter " + c.metric + " above zero in both");
            } else {
                std::printf("  %s %.2fx", c.metric.c_str(), a->second / b->second);
            }
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    if (!failures.empty()) {
        std::fprintf(stderr, "\n%s: %zu case(s) could not report:\n", program.c_str(), failures.size());
        for (const std::string& f : failures) std::fprintf(stderr, "  %s\n", f.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

bool compare(std::initializer_list<Comparison> comparisons) {
    Registry& r = registry();
    r.comparisons.insert(r.comparisons.end(), comparisons.begin(), comparisons.end());
    return true;
}

bool childEnvironment(const std::string& prefix, const std::string& variable, const std::string& value) {
    registry().settings.push_back(Setting{prefix, variable, value});
    return true;
}

bool inChild() {
    return std::getenv(kChildVariable) != nullptr;
}

int sideBySideMain(int argc, char** argv) {
    bool direct = inChild();
    for (int i = 1; i < argc; ++i)
        if (startsWith(argv[i], "--benchmark_list_tests")) direct = true;
    if (!direct) return runParent(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The parent passes on flags it does not know, so a misspelt one is found here: the child
    // exits with 1 and its case counts as failed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
