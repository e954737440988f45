// The .xlsx workbook of corvane-batch --xlsx against the CSV table of the same
// run.
//
// Writes the benchmark plate with pvsynth --big (96 wells in 8 raw data files,
// 8 doses of 10 s at 10 kHz), analyses each file as corvane-batch does (900 ms
// averages) and measures, best of three rounds:
//   1. the CSV table of every well and dose (--csv), the baseline;
//   2. the workbook with the sheets "Summary" and "Table" only;
//   3. the whole workbook, with the averages of every well (one sheet each),
//      against the analysis itself;
// in processor time of this thread (the workbook is written on one thread;
// the machine may be shared) and wall clock.
// Usage: bench_xlsx [folder]   (default: a folder in /tmp, removed at the end)

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CBatchJob.h"
#include "CBatchWorkbook.h"

namespace fs = std::filesystem;

namespace {

struct Time
{
    double Cpu = 0.0;
    double Wall = 0.0;
};

double ThreadSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Stopwatch
{
public:
    Stopwatch() : m_Cpu(ThreadSeconds()), m_Wall(std::chrono::steady_clock::now()) {}
    void AddTo(Time& time) const
    {
        time.Cpu += ThreadSeconds() - m_Cpu;
        time.Wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Wall).count();
    }

private:
    double m_Cpu;
    std::chrono::steady_clock::time_point m_Wall;
};

Time Best(const Time& a, const Time& b)
{
    return {std::min(a.Cpu, b.Cpu), std::min(a.Wall, b.Wall)};
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_xlsx: %s\n", what.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    const bool keep = argc > 1;
    const fs::path root = keep ? fs::path(argv[1]) : fs::temp_directory_path() / "corvane-bench-xlsx";
    if (!fs::exists(root / "big-1.pvd")) {
        std::puts("writing the benchmark plate (pvsynth --big) ...");
        const std::string command =
            std::string(PVSYNTH_EXE) + " --big --seed 1 --name big --out '" + root.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            Fail("pvsynth failed");
    }
    std::vector<std::string> files;
    for (int i = 1; fs::exists(root / ("big-" + std::to_string(i) + ".pvd")); ++i)
        files.push_back((root / ("big-" + std::to_string(i) + ".pvd")).string());

    CBatchOptions options;
    options.Files = files;
    options.Average = 900000;
    options.XlsxPath = (root / "run.xlsx").string(); // the jobs keep their averages
    const std::string csv = (root / "run.csv").string();
    const std::string tables = (root / "tables.xlsx").string();
    const std::string whole = (root / "whole.xlsx").string();

    Time best[4];
    for (Time& t : best)
        t = {1e9, 1e9};
    size_t rows = 0;
    size_t samples = 0;
    for (int round = 0; round < 3; ++round) {
        Time analysis, table, workbook, tablesOnly;
        std::vector<CWellDoseEndpoints> all;
        CBatchWorkbook book;
        std::string error;
        Stopwatch open;
        if (!book.Create(whole, files.size() > 1, error))
            Fail(error);
        open.AddTo(workbook);
        // Each file analysed, then added to the workbook at once (its averages
        // are not kept beyond that, as in a run).
        struct Done
        {
            std::string Path, Compound;
            std::vector<CDoseSummary> Summary;
            std::vector<CWellDoseEndpoints> Rows;
        };
        std::vector<Done> done;
        samples = 0;
        for (const std::string& file : files) {
            CBatchJob job(file, options);
            Stopwatch analyse;
            if (!job.Run())
                Fail(file + ": " + job.FailureText());
            analyse.AddTo(analysis);
            const std::vector<CWellAverages> averages = job.TakeAverages();
            for (const CWellAverages& w : averages)
                for (const auto& v : w.Volts)
                    samples += v.size();
            Stopwatch add;
            book.AddFile(job.GetPath(), job.GetCompound(), job.GetSummary(), job.GetEndpoints(), averages);
            add.AddTo(workbook);
            done.push_back({job.GetPath(), job.GetCompound(), job.GetSummary(), job.GetEndpoints()});
            all.insert(all.end(), job.GetEndpoints().begin(), job.GetEndpoints().end());
        }
        Stopwatch commit;
        if (!book.Commit(error))
            Fail(error);
        commit.AddTo(workbook);
        rows = all.size();

        Stopwatch writeCsv;
        if (!CEndpointTable::Write(csv, all, error))
            Fail(error);
        writeCsv.AddTo(table);

        Stopwatch writeTables;
        CBatchWorkbook small;
        if (!small.Create(tables, files.size() > 1, error))
            Fail(error);
        for (const Done& d : done)
            small.AddFile(d.Path, d.Compound, d.Summary, d.Rows, {});
        if (!small.Commit(error))
            Fail(error);
        writeTables.AddTo(tablesOnly);

        best[0] = Best(best[0], analysis);
        best[1] = Best(best[1], table);
        best[2] = Best(best[2], tablesOnly);
        best[3] = Best(best[3], workbook);
    }
    std::printf("the big plate: %zu files, %zu rows of the table, %zu samples of averages\n", files.size(),
                rows, samples);
    std::printf("%-44s %10s %10s\n", "best of 3 (this thread)", "cpu [s]", "wall [s]");
    const char* names[] = {"analysis (corvane-batch --jobs 1, no tables)", "CSV table (--csv)",
                           "workbook: Summary and Table sheets",
                           "workbook: whole, with every well's averages"};
    for (int i = 0; i < 4; ++i)
        std::printf("%-44s %10.3f %10.3f\n", names[i], best[i].Cpu, best[i].Wall);
    std::printf("Summary and Table as a multiple of the CSV table: %.1f x (processor time)\n",
                best[2].Cpu / best[1].Cpu);
    std::printf("the whole workbook as a multiple of the analysis: %.2f x (processor time), %.1f MB\n",
                best[3].Cpu / best[0].Cpu, static_cast<double>(fs::file_size(whole)) / 1e6);
    std::printf("the tables' workbook: %.2f MB\n", static_cast<double>(fs::file_size(tables)) / 1e6);
    if (!keep)
        fs::remove_all(root);
    return 0;
}
