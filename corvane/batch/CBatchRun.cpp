#include "CBatchRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "CBatchWorkbook.h"

CBatchRun::CBatchRun(const CBatchOptions& options) : m_Options(options)
{
    for (const std::string& file : options.Files)
        m_Jobs.push_back(std::make_unique<CBatchJob>(file, options));
    m_State.assign(m_Jobs.size(), 0);
    m_Ok.assign(m_Jobs.size(), false);
}

CBatchRun::~CBatchRun() = default;

bool CBatchRun::Dropped(size_t i) const
{
    return m_Interrupted && !m_Ok[i] && (m_State[i] == 0 || m_Jobs[i]->WasStopped());
}

std::vector<size_t> CBatchRun::Running() const
{
    std::lock_guard lock(m_Mutex);
    std::vector<size_t> running;
    for (size_t i = 0; i < m_State.size(); ++i)
        if (m_State[i] == 1)
            running.push_back(i);
    return running;
}

std::vector<CWellDoseEndpoints> CBatchRun::GetEndpoints() const
{
    std::vector<CWellDoseEndpoints> rows;
    for (size_t i = 0; i < m_Jobs.size(); ++i)
        if (m_Ok[i])
            rows.insert(rows.end(), m_Jobs[i]->GetEndpoints().begin(), m_Jobs[i]->GetEndpoints().end());
    return rows;
}

void CBatchRun::AddFinishedToWorkbook()
{
    if (!m_Workbook)
        return;
    for (; m_NextForWorkbook < m_Jobs.size(); ++m_NextForWorkbook) {
        bool ok = false;
        {
            std::lock_guard lock(m_Mutex);
            if (m_State[m_NextForWorkbook] != 2)
                return;
            ok = m_Ok[m_NextForWorkbook];
        }
        CBatchJob& job = *m_Jobs[m_NextForWorkbook];
        std::vector<CWellAverages> averages = job.TakeAverages();
        if (ok)
            m_Workbook->AddFile(job.GetPath(), job.GetCompound(), job.GetSummary(), job.GetEndpoints(),
                                averages);
    }
}

void CBatchRun::Run(const std::function<bool()>& interrupted, const std::function<void()>& tick)
{
    if (!m_Options.XlsxPath.empty()) {
        // Filled as the files are done, in their order, so that their averages
        // need not all be kept; a workbook that cannot be created is reported
        // with the tables, as a CSV table that cannot be written is.
        m_Workbook = std::make_unique<CBatchWorkbook>();
        if (!m_Workbook->Create(m_Options.XlsxPath, m_Jobs.size() > 1, m_WorkbookError))
            m_Workbook.reset();
    }
    const int jobsAtOnce =
        m_Options.Jobs > 0 ? m_Options.Jobs : std::max(1u, std::thread::hardware_concurrency());
    std::atomic<size_t> next{0};
    std::atomic<bool> stopping{false};

    // Each worker analyses its files one after the other. A file's documents
    // reach the disk (Finish) on this thread while its worker analyses the
    // next file: the wait for the disk costs no worker its core. A worker
    // hands on a file only once its previous one is finished, so at most one
    // save per worker waits. (This thread, not one made per file: a new
    // thread would take the allocator arena the analysis threads hand on to
    // each other, and every analysis would grow a new one.) A report takes
    // far longer than the save it follows: with reports, each worker finishes
    // its files itself, so that the reports are written side by side.
    std::condition_variable changed;
    std::deque<std::pair<size_t, bool>> toFinish; // job, started
    const int workers = std::min<int>(jobsAtOnce, static_cast<int>(m_Jobs.size()));
    int working = workers;
    auto done = [&](size_t i, bool success) { // with m_Mutex held
        m_Ok[i] = success;
        m_State[i] = 2;
    };
    auto worker = [&] {
        size_t previous = m_Jobs.size();
        for (size_t i = next++; i < m_Jobs.size() && !stopping; i = next++) {
            {
                std::lock_guard lock(m_Mutex);
                m_State[i] = 1;
            }
            const bool started = m_Jobs[i]->Start();
            if (m_Options.Report) {
                const bool success = m_Jobs[i]->Finish(started);
                std::lock_guard lock(m_Mutex);
                done(i, success);
                changed.notify_all();
                continue;
            }
            {
                std::unique_lock lock(m_Mutex);
                changed.wait(lock, [&] { return previous == m_Jobs.size() || m_State[previous] == 2; });
                toFinish.emplace_back(i, started);
            }
            changed.notify_all();
            previous = i;
        }
        std::lock_guard lock(m_Mutex);
        --working;
        changed.notify_all();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back(worker);
    {
        std::unique_lock lock(m_Mutex);
        auto shown = std::chrono::steady_clock::now();
        while (working > 0 || !toFinish.empty()) {
            changed.wait_for(lock, std::chrono::milliseconds(100),
                             [&] { return !toFinish.empty() || working == 0; });
            lock.unlock();
            if (!stopping && interrupted && interrupted()) {
                stopping = true;
                m_Interrupted = true;
                for (const auto& job : m_Jobs)
                    job->RequestStop();
            }
            lock.lock();
            while (!toFinish.empty()) {
                const auto [i, started] = toFinish.front();
                toFinish.pop_front();
                lock.unlock();
                const bool success = m_Jobs[i]->Finish(started);
                lock.lock();
                done(i, success);
                changed.notify_all();
            }
            lock.unlock();
            AddFinishedToWorkbook();
            if (tick && std::chrono::steady_clock::now() - shown >= std::chrono::milliseconds(100)) {
                tick();
                shown = std::chrono::steady_clock::now();
            }
            lock.lock();
        }
    }
    for (std::thread& t : threads)
        t.join();
    AddFinishedToWorkbook();
}

bool CBatchRun::WriteTables(std::vector<std::string>& written, std::string& error)
{
    if (!m_Options.CsvPath.empty()) {
        if (!CEndpointTable::Write(m_Options.CsvPath, GetEndpoints(), error))
            return false;
        written.push_back("table of every well and dose: " + m_Options.CsvPath);
    }
    if (!m_Options.XlsxPath.empty()) {
        if (!m_Workbook) {
            error = m_WorkbookError;
            return false;
        }
        const bool ok = m_Workbook->Commit(error);
        m_Workbook.reset();
        if (!ok)
            return false;
        written.push_back("workbook of every file: " + m_Options.XlsxPath);
    }
    return true;
}
