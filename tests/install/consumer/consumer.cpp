// Reads a plate through Datrel (raw data, settings, results) and runs the first
// recording of its first well through Myotrace, printing what it found:
//
//   task Series
//   wells 0 1 2
//   doses 0 1000
//   results 2 recordings, 3 wells
//   learning 1000000              (the detector's learning time, microseconds)
//   peaks 2419300 4151900 ...     (Na peak times, microseconds)

#include <corvane/CDatrel.h>
#include <corvane/CExcPvReader.h>
#include <corvane/CMyotrace.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

void CollectPeak(void* userData, const CNotifyResult& result)
{
    if (const auto* peak = dynamic_cast<const CResFPfast*>(&result))
        static_cast<std::vector<int64_t>*>(userData)->push_back(peak->GetTime());
}

} // namespace

int main(int argc, char** argv)
{
    // Takes exactly one argument, the .pvd path. The program exits with 2 on a usage error, 1 on
    // any exception and 0 otherwise.
    if (argc != 2) {
        std::cerr << "usage: corvane_consumer PLATE.pvd\n";
        return 2;
    }
    const std::string raw = argv[1];
    // Drops the last four characters, so "plate.pvd" becomes "plate" and the settings and results
    // are read from "plate.pvs" and "plate.pvr".
    const std::string title = raw.substr(0, raw.size() - 4);
    // Every error from reading or analysis ends in the std::exception handler below, including the
    // CExcPvReader thrown here when the recording has no data.
    try {
        CDatrel datrel;
        CIRawDataReader& reader = *datrel.GetRawDataReader();
        reader.Open(raw);
        datrel.GetSettingsReader()->ReadFile(title + ".pvs");
        datrel.GetResultsReader()->ReadFile(title + ".pvr");

        // at(0) throws std::out_of_range when the file has no task or the task has no wells, and
        // that error is reported like any other.
        const std::string task = reader.GetTasks().at(0);
        const std::vector<int> wells = reader.GetWellIDs(task);
        std::cout << "task " << task << "\nwells";
        for (int well : wells)
            std::cout << ' ' << well;
        std::cout << "\ndoses";
        for (int64_t dose : reader.GetDoses(task, wells.at(0)))
            std::cout << ' ' << dose;
        const CResults& results = *datrel.GetResultsReader()->GetResults();
        // The results object is keyed by the task enum, not by the name string.
        const enTask series = StringToTask(task);
        // Counts only the wells of recording 0.
        std::cout << "\nresults " << results.GetRecordingCount(series) << " recordings, "
                  << results.GetWellIDs(series, 0).size() << " wells\n";

        // The first well's first recording through the engine, set up from the
        // settings as the analysis does.
        const CPropRecording& recording = *datrel.GetSettingsReader()->GetRecordingProperty();
        const CPropAnalyzer& analyzer = *datrel.GetSettingsReader()->GetAnalyzerProperty();
        const int well = wells.at(0);
        std::vector<int64_t> peaks;
        CMyotrace engine;
        // CollectPeak receives &peaks as its user data and appends each Na peak time to it; every
        // other kind of result is ignored.
        engine.SetDataHandler(CollectPeak, &peaks);
        engine.SetChannels({well});
        engine.SetSignal(well, recording.GetTick(), recording.GetADZero(), recording.GetVoltPerADStep());
        // The dead time is fixed at 10000 microseconds here rather than read from the settings.
        const int64_t deadTime = 10000;
        // In auto-adjust mode the detector learns its threshold from the signal, using a factor
        // and a learning time. Otherwise it gets a fixed amplitude.
        if (analyzer.GetFPfastAutoAdjust())
            engine.SetFPfastDetector(well, analyzer.GetFPfastAutoAdjustFactor(),
                                     analyzer.GetFPfastAutoAdjustTime(), analyzer.GetFPfastRiseTimeMin(),
                                     analyzer.GetFPfastRiseTimeMax(), deadTime);
        else
            engine.SetFPfastDetector(well, analyzer.GetFPfastAmplitude(), analyzer.GetFPfastRiseTimeMin(),
                                     analyzer.GetFPfastRiseTimeMax(), deadTime);
        engine.SetFPAverager(well, analyzer.GetPreFPfastTime(), analyzer.GetFPAverageTime());

        // The well is selected before JumpToData. The well that ReadSegment reports is not
        // checked: every segment goes to the engine channel `well`.
        reader.SelectWellID(well);
        if (!reader.JumpToData(task, 0))
            throw CExcPvReader("no data for the first recording");
        int segmentWell = 0;
        int64_t from = 0;
        int64_t to = 0;
        unsigned int count = 0;
        const uint16_t* samples = nullptr;
        while (reader.ReadSegment(segmentWell, from, to, count, samples))
            engine.NewRawData(well, samples, static_cast<int>(count));
        // A fixed threshold has no learning time, so 0 is printed in that case.
        std::cout << "learning " << (analyzer.GetFPfastAutoAdjust() ? analyzer.GetFPfastAutoAdjustTime() : 0)
                  << "\npeaks";
        for (int64_t time : peaks)
            std::cout << ' ' << time;
        std::cout << '\n';
    } catch (const std::exception& e) {
        std::cerr << "corvane_consumer: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
