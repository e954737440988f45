#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CBatchJob.h"
#include "CBatchOptions.h"

class CBatchWorkbook;

// A run of corvane-batch over its files: the jobs analysed N at once, each
// file's documents put in place on the calling thread while the workers
// analyse the next files, then the tables of the whole run. The program and
// the Python package run the same.
class CBatchRun
{
public:
    // The options must outlive the run.
    explicit CBatchRun(const CBatchOptions& options);
    ~CBatchRun();
    CBatchRun(const CBatchRun&) = delete;
    CBatchRun& operator=(const CBatchRun&) = delete;

    // Runs every job, once. On the calling thread: the saves, the workbook's
    // well sheets and, at most every 100 ms, `interrupted` and `tick` (the
    // progress display). Once `interrupted` returns true no further file
    // starts, and the files in progress stop at their next well and are
    // dropped with their temporary files; the files saved before stay saved.
    // Throws nothing.
    void Run(const std::function<bool()>& interrupted, const std::function<void()>& tick = {});

    size_t GetCount() const { return m_Jobs.size(); }
    const CBatchJob& GetJob(size_t i) const { return *m_Jobs[i]; }
    // After Run: the file was analysed and saved (with its workbook and report).
    bool Succeeded(size_t i) const { return m_Ok[i]; }
    // After Run: the file was not analysed, or its analysis was dropped,
    // because the run was interrupted.
    bool Dropped(size_t i) const;
    bool WasInterrupted() const { return m_Interrupted; }
    // While Run: the files being analysed now.
    std::vector<size_t> Running() const;

    // The rows of every file that succeeded, in the order of the files.
    std::vector<CWellDoseEndpoints> GetEndpoints() const;

    // After a run that was not interrupted: the tables of the whole run
    // (--csv, --xlsx), each written whole or not at all, from the files that
    // succeeded; `written` gets a line for each ("table of every well and
    // dose: PATH"). False with the cause (in the program's code page) when
    // one could not be written.
    bool WriteTables(std::vector<std::string>& written, std::string& error);

private:
    // Adds the well sheets of the finished files to the workbook, in the
    // order of the files; the jobs' averages are freed once written.
    void AddFinishedToWorkbook();

    const CBatchOptions& m_Options;
    std::vector<std::unique_ptr<CBatchJob>> m_Jobs;
    std::vector<int> m_State; // 0 waiting, 1 running, 2 done
    std::vector<bool> m_Ok;
    bool m_Interrupted = false;
    mutable std::mutex m_Mutex;
    std::unique_ptr<CBatchWorkbook> m_Workbook; // --xlsx: open from the start of the run
    size_t m_NextForWorkbook = 0;
    std::string m_WorkbookError;
};
