#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CMyotrace.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzer.h"
#include "CPropCursorMoved.h"
#include "CPropRecordPlate.h"
#include "CPropRecording.h"
#include "CResults.h"
#include "PvGlobal.h"

// Events in the order they are to be raised.
using CEventList = std::vector<std::shared_ptr<const CNotifyEvent>>;

// The steps of the analysis as functions over plain data: no threads, no locks,
// no user. The controller calls them with the lock of its results held and raises
// the events they collect once it has let go of the lock.
namespace AnalysisSteps {

// The detectors' fixed dead time, microseconds.
constexpr int64_t kDeadTime = 10000;
// The engine keeps the last 60 s of every channel. A longer averaging window or
// rise time could never be seen whole, and the engine's arrays for them would be
// sized by a settings file alone.
constexpr int64_t kMaxEngineTime = 60000000;
// The longest window of the long average of every beat that the peak fit
// measures the T wave on: beat periods of cardiomyocytes lie well below it.
constexpr int64_t kLongAverageTime = 2000000;
// Sent for a missing Na measurement: the smallest positive normalised double.
constexpr double kMissingValue = 2.2250738585072014e-308;

// One engine channel as the Average step declares it.
struct CChannelSetup
{
    int Well = 0;
    int64_t Tick = 0;
    uint16_t ADZero = 0;
    double VoltPerADStep = 0.0;
    bool AutoAdjust = false;
    double Amplitude = 0.0;        // fixed detector threshold, volts
    double AutoAdjustFactor = 0.0; // self-adjusting detector
    int64_t AutoAdjustTime = 0;
    int64_t RiseTimeMin = 0;
    int64_t RiseTimeMax = 0;
    int64_t DeadTime = kDeadTime;
    int64_t PrePeakTime = 0;
    int64_t AverageTime = 0;
    int64_t LongAverageTime = 0; // the long average of every beat; 0 for none

    bool operator==(const CChannelSetup&) const = default;
};

// One channel for every well in use (state 0 or 2) of the plate; with the peak
// fit as QT method each also keeps the long average of every beat.
std::vector<CChannelSetup> EngineSetup(const CPropRecordPlate& plate, const CPropRecording& recording,
                                       const CPropAnalyzer& analyzer);
void ApplyEngineSetup(CMyotrace& engine, const std::vector<CChannelSetup>& channels);

// Why the analyzer's intervals cannot be analysed, or empty.
std::string CheckEngineIntervals(const CPropAnalyzer& analyzer);

// Recordings the analysis fills: the plate's doses that the raw data file holds
// `recordings` recordings for.
int AnalysedRecordings(const CPropRecordPlate& plate, int recordings);

// Why the analysis of `recordings` recordings cannot run in this machine's
// memory, or empty. Per well it holds the engine's 60 s ring of 16-bit samples,
// its running sums and one average of doubles per recording: a tiny Tick is
// legal but may need more than the machine (or the process's limit) has.
std::string CheckMemory(const CPropRecordPlate& plate, const CPropRecording& recording,
                        const CPropAnalyzer& analyzer, int recordings);

// The results laid out for the analysis of the plate's first compound in use,
// one recording per dose that the raw data file holds (`recordings`).
void InitResults(CResults& results, enTask task, const CPropRecordPlate& plate,
                 const CPropRecording& recording, const CPropAnalyzer& analyzer, int recordings);

// FPfast and the QT search of the analyzer's QT method (FPmax's slope runs or
// the peak fit) on the well's average; stores the raw Na amplitude, Na slope
// and QT interval and the marker positions. Events for the selected well are
// appended to `events`.
//
// longAverage (optional, volts, on the stored average's time axis): the long
// average of every beat of the engine pass. The peak fit then searches the T
// wave on it instead of the stored average, up to its end unless the search end
// was set before the end of the averaging window; without it (a file reopened)
// the peak fit takes the stored average. The slope runs never use it.
// moreBeats (optional): the long average with the last beat too, over the
// samples that beat reaches when the recording's end cut it short; the peak
// fit places the T wave on it where its fit lies within.
void MeasureWell(const CMyotrace& calculator, const CPropAnalyzer& analyzer, enTask task, int recording,
                 int wellID, bool selected, CResultsWell& well, CEventList& events,
                 const std::vector<double>* longAverage = nullptr,
                 const std::vector<double>* moreBeats = nullptr);

// The normalized responses of every well of the recording and its compound results.
void ComputeResponses(const CMyotrace& calculator, const CPropAnalyzer& analyzer, enTask task, int recording,
                      CResults& results);

// One CEvtResponseDose per response type, for the recordings with compound results.
void ResponseDoseEvents(const CResults& results, enTask task, CEventList& events);

// Mean of the differences of consecutive times, in integer arithmetic.
int64_t MeanIsi(const std::vector<int64_t>& times);

// The stored beat intervals of a well, for every recording with more than two beats.
void IsiEvents(const CResults& results, enTask task, int wellID, CEventList& events);
// The stored averages and their measurements of a well.
void AverageEvents(const CResults& results, const CPropAnalyzer& analyzer, enTask task, int wellID,
                   CEventList& events);
std::shared_ptr<CEvtAveFPmax> AveFPmaxEvent(const CPropAnalyzer& analyzer, enTask task, int recording,
                                            int wellID, const CResultsWell& well);
std::shared_ptr<CEvtAveFPfast> AveFPfastEvent(const CPropAnalyzer& analyzer, enTask task, int recording,
                                              int wellID, const CResultsWell& well);
std::shared_ptr<CEvtNewAverage> NewAverageEvent(int recording, const CResultsWell& well);

// A cursor correction of the well's results in the cursor's recording: sets the
// raw value of the cursor's response and marks it as set by hand. False when
// the results hold no such well.
bool ApplyCursorCorrection(const CPropCursorMoved& cursor, enTask task, int wellID, CResults& results,
                           CPropAnalyzer& analyzer);

} // namespace AnalysisSteps
