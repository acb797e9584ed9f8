// The bench programme's entry point. It is the library's own, except for CSV:
// the library's CSV reporter takes its columns from the first benchmark and
// aborts when a later one brings a counter of its own (the mixer, script and
// compile benches each have theirs). This one keeps every run until the end
// and writes one column per counter any run reported, empty where a run has
// none.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

class CollectingCsvReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override {
        PrintBasicContext(&GetErrorStream(), context);
        return true;
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            Runs.push_back(run);
            for (const auto& counter : run.counters) Names.insert(counter.first);
        }
    }
    void Finalize() override {
        std::ostream& out = GetOutputStream();
        out << "name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,"
               "label,error_occurred,error_message";
        for (const std::string& name : Names)
            if (!IsRateColumn(name)) out << ',' << Quoted(name);
        out << '\n';
        for (const Run& run : Runs) PrintRun(out, run);
    }

private:
    static bool IsRateColumn(const std::string& name) {
        return name == "bytes_per_second" || name == "items_per_second";
    }
    static void PrintCounter(std::ostream& out, const Run& run, const std::string& name) {
        const auto it = run.counters.find(name);
        if (it != run.counters.end()) out << it->second.value;
    }
    void PrintRun(std::ostream& out, const Run& run) const {
        out << Quoted(run.benchmark_name()) << ',';
        if (run.error_occurred) {
            out << ",,,,,,,true," << Quoted(run.error_message);
        } else {
            out << run.iterations << ',' << run.GetAdjustedRealTime() << ','
                << run.GetAdjustedCPUTime() << ',' << benchmark::GetTimeUnitString(run.time_unit)
                << ',';
            PrintCounter(out, run, "bytes_per_second");
            out << ',';
            PrintCounter(out, run, "items_per_second");
            out << ',' << (run.report_label.empty() ? "" : Quoted(run.report_label)) << ",,";
        }
        for (const std::string& name : Names) {
            if (IsRateColumn(name)) continue;
            out << ',';
            if (!run.error_occurred) PrintCounter(out, run, name);
        }
        out << '\n';
    }

    std::vector<Run> Runs;
    std::set<std::string> Names;
};

} // namespace

int main(int argc, char** argv) {
    bool csvDisplay = false, csvFile = false, fileNamed = false;
    for (int i = 1; i < argc; ++i) {
        csvDisplay |= std::strcmp(argv[i], "--benchmark_format=csv") == 0;
        csvFile |= std::strcmp(argv[i], "--benchmark_out_format=csv") == 0;
        fileNamed |= std::strncmp(argv[i], "--benchmark_out=", 16) == 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingCsvReporter display, file;
    benchmark::RunSpecifiedBenchmarks(csvDisplay ? &display : nullptr,
                                      csvFile && fileNamed ? &file : nullptr);
    benchmark::Shutdown();
    return 0;
}
