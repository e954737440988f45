/*
 * Turns the plate, recording and analyzer settings into engine channel setups, checks that the
 * chosen intervals and the expected memory fit, lays out the results, measures each well's
 * average, normalises responses and builds the notification events. Each function reads or writes
 * only the data passed to it. The event builders append to a caller-owned CEventList in the order
 * the events are to be raised. ComputeResponses depends on recording 0 having been measured, since
 * that recording is the reference for every other one.
 */
#include "CAnalysisSteps.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "CFPmaxFit.h"

// Ties the literal in the header to the library's smallest positive normalised double, so the two
// cannot drift apart.
static_assert(AnalysisSteps::kMissingValue == std::numeric_limits<double>::min());

namespace AnalysisSteps {

// Builds one setup per usable well, in the order the plate returns them. Only the fields of the
// active detector mode are filled: with auto-adjust on, Amplitude stays 0, and with it off,
// AutoAdjustFactor and AutoAdjustTime stay 0. Because operator== compares every field, two setups
// that differ only in the unused mode's settings cannot arise.
std::vector<CChannelSetup> EngineSetup(const CPropRecordPlate& plate, const CPropRecording& recording,
                                       const CPropAnalyzer& analyzer)
{
    std::vector<CChannelSetup> channels;
    for (int32_t well : plate.GetUsableWells()) {
        CChannelSetup c;
        c.Well = well;
        c.Tick = recording.GetTick();
        c.ADZero = recording.GetADZero();
        c.VoltPerADStep = recording.GetVoltPerADStep();
        c.AutoAdjust = analyzer.GetFPfastAutoAdjust();
        if (c.AutoAdjust) {
            c.AutoAdjustFactor = analyzer.GetFPfastAutoAdjustFactor();
            c.AutoAdjustTime = analyzer.GetFPfastAutoAdjustTime();
        } else {
            c.Amplitude = analyzer.GetFPfastAmplitude();
        }
        c.RiseTimeMin = analyzer.GetFPfastRiseTimeMin();
        c.RiseTimeMax = analyzer.GetFPfastRiseTimeMax();
        c.PrePeakTime = analyzer.GetPreFPfastTime();
        c.AverageTime = analyzer.GetFPAverageTime();
        // LongAverageTime stays 0, meaning no long average, unless the QT method is the peak fit.
        if (analyzer.GetQTMethod() == QTMethodPeakFit)
            c.LongAverageTime = kLongAverageTime;
        channels.push_back(c);
    }
    return channels;
}

// Hands the full list of channel ids to the engine before any per-well setter addresses a well by
// its id. The long averager is configured for every channel, with a window of 0 when the peak fit
// is not in use.
void ApplyEngineSetup(CMyotrace& engine, const std::vector<CChannelSetup>& channels)
{
    std::vector<int> ids;
    for (const CChannelSetup& c : channels)
        ids.push_back(c.Well);
    engine.SetChannels(ids);
    for (const CChannelSetup& c : channels) {
        engine.SetSignal(c.Well, c.Tick, c.ADZero, c.VoltPerADStep);
        // There are two SetFPfastDetector overloads: the auto-adjust one takes the factor and
        // time, and the fixed one takes the amplitude. Both get the constant DeadTime.
        if (c.AutoAdjust) {
            engine.SetFPfastDetector(c.Well, c.AutoAdjustFactor, c.AutoAdjustTime, c.RiseTimeMin,
                                     c.RiseTimeMax, c.DeadTime);
        } else {
            engine.SetFPfastDetector(c.Well, c.Amplitude, c.RiseTimeMin, c.RiseTimeMax, c.DeadTime);
        }
        engine.SetFPAverager(c.Well, c.PrePeakTime, c.AverageTime);
        engine.SetFPLongAverager(c.Well, c.PrePeakTime, c.LongAverageTime);
    }
}

// Returns the message of the first failing check, in the order pre-peak, averaging window and
// maximum rise time, or an empty string when all pass. The pre-peak interval may be 0; the
// averaging window may not.
std::string CheckEngineIntervals(const CPropAnalyzer& analyzer)
{
    const int64_t pre = analyzer.GetPreFPfastTime();
    if (pre < 0 || pre > kMaxEngineTime)
        return "The pre-peak interval of " + TimeToString(pre) +
               " cannot be analysed: it must be at least 0 and at most " + TimeToString(kMaxEngineTime) + ".";
    const int64_t window = analyzer.GetFPAverageTime();
    if (window <= 0 || window > kMaxEngineTime)
        return "The averaging interval of " + TimeToString(window) +
               " cannot be analysed: it must be longer than 0 and at most " + TimeToString(kMaxEngineTime) +
               ".";
    const int64_t riseTime = analyzer.GetFPfastRiseTimeMax();
    if (riseTime > kMaxEngineTime)
        return "The maximum rise time of " + TimeToString(riseTime) +
               " cannot be analysed: it must be at most " + TimeToString(kMaxEngineTime) + ".";
    return {};
}

// Estimates the bytes needed per well and compares them with physical memory, capped by RLIMIT_AS.
// Example with Tick 100, an averaging window of 1,000,000, 5 analysed recordings, the peak fit and
// 96 wells: the ring needs 2*60,000,000/100 = 1,200,000 bytes, the averages 8*10,000*(5+2) =
// 560,000 and the long averages 4*20,000*(5+3) = 640,000. That is 2,400,000 per well and
// 230,400,000 in all, reported as about 220 MB.
std::string CheckMemory(const CPropRecordPlate& plate, const CPropRecording& recording,
                        const CPropAnalyzer& analyzer, int recordings)
{
    const int64_t tick = recording.GetTick();
    // A non-positive Tick cannot be turned into sample counts, so no estimate is made and no
    // message is returned.
    if (tick <= 0)
        return {};
    const double samples = static_cast<double>(analyzer.GetFPAverageTime()) / static_cast<double>(tick);
    const double wells = static_cast<double>(plate.GetUsableWells().size());
    const double analysed = static_cast<double>(AnalysedRecordings(plate, recordings));
    // The peak fit's long averages: the engine's 64-bit sums, and one in single
    // precision per recording.
    const double longSamples = analyzer.GetQTMethod() == QTMethodPeakFit
                                   ? static_cast<double>(kLongAverageTime) / static_cast<double>(tick)
                                   : 0.0;
    const double need = wells * (2.0 * static_cast<double>(kMaxEngineTime) / static_cast<double>(tick) +
                                 8.0 * samples * (analysed + 2.0) + 4.0 * longSamples * (analysed + 3.0));
    // The memory of the machine, or the process's address-space limit.
    double have =
        static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        have = std::min(have, static_cast<double>(limit.rlim_cur));
    // sysconf returns -1 on failure, which makes have negative. In that case, as when the need
    // fits, the check passes without a message.
    if (have <= 0.0 || need <= have)
        return {};
    char text[256];
    std::snprintf(text, sizeof text,
                  "The analysis cannot run: %.0f wells and %.0f recordings at a sampling interval (Tick) "
                  "of %s need about %.0f MB, more than the %.0f MB available.",
                  wells, analysed, TimeToString(tick).c_str(), need / 1048576.0, have / 1048576.0);
    return text;
}

// Clamps a negative count to 0 and never exceeds the number of doses in the plate's series. For
// example, 8 doses and 5 recordings give 5, 3 doses and 5 recordings give 3, and -1 gives 0.
int AnalysedRecordings(const CPropRecordPlate& plate, int recordings)
{
    return static_cast<int>(
        std::min<size_t>(plate.GetSeries().size(), static_cast<size_t>(std::max(recordings, 0))));
}

void InitResults(CResults& results, enTask task, const CPropRecordPlate& plate,
                 const CPropRecording& recording, const CPropAnalyzer& analyzer, int recordings)
{
    const int64_t tick = recording.GetTick();
    const int64_t window = analyzer.GetFPAverageTime();
    // Samples per average use integer division: a 1,000,000 window at Tick 100 gives 10,000. A
    // non-positive Tick gives 0 instead of dividing by zero.
    results.SetFPAverage(tick > 0 ? static_cast<unsigned long>(window / tick) : 0, tick,
                         analyzer.GetPreFPfastTime());
    const std::vector<int32_t> compounds = plate.GetUsableCompounds();
    // Only the first usable compound is analysed. With none, the compound is NoCompound and the
    // well and label lists stay empty.
    const int compound = compounds.empty() ? CPropRecordPlate::NoCompound : compounds.front();
    std::vector<int> wells;
    std::vector<std::string> labels;
    if (!compounds.empty()) {
        for (int32_t well : plate.GetUsableWellsOfCompound(compound)) {
            wells.push_back(well);
            labels.push_back(plate.GetWellLabel(well));
        }
    }
    // The plate's doses as they are: their texts cannot show every dose exactly.
    // Doses beyond the recordings of the raw data file have nothing to analyse;
    // a long series in the settings must not cost an average each.
    std::vector<uint64_t> doses = plate.GetSeries();
    // Only shrinks the dose list, since AnalysedRecordings never exceeds the series size.
    doses.resize(static_cast<size_t>(AnalysedRecordings(plate, recordings)));
    results.Init(compound, task, TaskToString(task), doses, wells, labels);
}

// The well's average must already be filled. Results are stored only for what is found: an
// undetected FPfast or an FPmax that is not found leaves the well's earlier values untouched.
void MeasureWell(const CMyotrace& calculator, const CPropAnalyzer& analyzer, enTask task, int recording,
                 int wellID, bool selected, CResultsWell& well, CEventList& events,
                 const std::vector<double>* longAverage, const std::vector<double>* moreBeats)
{
    const int64_t pre = analyzer.GetPreFPfastTime();
    const CFPfast fast = calculator.FPfast(well.Average, well.AverageTick, pre, SlopeRange10to90);
    if (fast.detected) {
        // The Na amplitude is the span of the fast deflection, maxAmp minus minAmp.
        well.SetResults(ResponseNaAmplitude, ValueResponse, fast.maxAmp - fast.minAmp);
        well.SetResults(ResponseNaSlope, ValueResponse, fast.slope);
        well.FPfastDetected = true;
        well.FPfastMaxAmp = fast.maxAmp;
        well.FPfastMaxAmpTimeStamp = fast.maxTime;
        well.FPfastMinAmp = fast.minAmp;
        well.FPfastMinAmpTimeStamp = fast.minTime;
        well.FPfastSlopeX0 = fast.slopeX0;
        well.FPfastSlopeY0 = fast.slopeY0;
        well.FPfastSlopeX1 = fast.slopeX1;
        well.FPfastSlopeY1 = fast.slopeY1;
        if (selected)
            events.push_back(AveFPfastEvent(analyzer, task, recording, wellID, well));
    }

    CFPmax max;
    if (analyzer.GetQTMethod() == QTMethodPeakFit) {
        // The peak fit also takes the beat intervals, so that its search ends before the next beat.
        const int64_t next = CFPmaxFit::NextBeat(well.FPfastDetectionTimes);
        int64_t end = analyzer.GetFPmaxSearchEnd();
        // Worked case: an averaging window of 1,000,000 and pre of 100,000 give a threshold of
        // 900,000. A search end at or beyond it, with a long average of 20,001 samples at
        // AverageTick 100, becomes max(end, 20,000*100 - 100,000) = 1,900,000. std::max only ever
        // pushes the end later, and moreBeats is passed only when the long average is used.
        const bool useLong = longAverage && !longAverage->empty();
        // The long average runs on to the next beat: a search end at the
        // averaging window's end (as the window sets it) then means its end.
        if (useLong && end >= SaturatedDifference(analyzer.GetFPAverageTime(), pre))
            end = std::max(end, SaturatedDifference(
                                    static_cast<int64_t>(longAverage->size() - 1) * well.AverageTick, pre));
        max = CFPmaxFit()
                  .Measure(useLong ? *longAverage : well.Average, well.AverageTick, pre,
                           analyzer.GetFPmaxSearchBegin(), end, next, useLong ? moreBeats : nullptr)
                  .extremum;
    } else {
        max = calculator.FPmax(well.Average, well.AverageTick, pre, analyzer.GetFPmaxSearchBegin(),
                               analyzer.GetFPmaxSearchEnd());
    }
    if (max.found) {
        well.SetResults(ResponseQTInterval, ValueResponse, static_cast<double>(max.time));
        well.FPmaxType = static_cast<enFPmaxType>(max.type);
        if (selected)
            events.push_back(AveFPmaxEvent(analyzer, task, recording, wellID, well));
    }
}

// Recording 0 of the same well is the reference. Each non-deselected response with raw values in
// both recordings becomes current*100/reference, so 1.5 against 2.0 gives 75, and recording 0
// gives 100 against itself. Compound results are cleared first for every type, so a type with no
// usable wells ends with none.
void ComputeResponses(const CMyotrace& calculator, const CPropAnalyzer& analyzer, enTask task, int recording,
                      CResults& results)
{
    for (enResponseType type : GetResponseTypes())
        results.ClearCompoundResults(task, recording, type);

    std::map<enResponseType, std::vector<double>> lists;
    for (int wellID : results.GetWellIDs(task, recording)) {
        CResultsWell* current = results.GetWellResults(task, recording, wellID);
        if (!current)
            continue;
        // Cleared before the analyse check, so a well switched off loses its old normalised
        // values.
        current->ClearNormalizedResponses();
        if (!analyzer.GetAnalyze(task, recording, wellID))
            continue;
        const CResultsWell* reference = results.GetWellResults(task, 0, wellID);
        if (!reference)
            continue;
        for (enResponseType type : GetResponseTypes()) {
            if (analyzer.GetSelection(task, recording, wellID, type) == SelectionDeselected)
                continue;
            if (!reference->ResultsExist(type, ValueResponse) || !current->ResultsExist(type, ValueResponse))
                continue;
            const double base = reference->GetResults(type, ValueResponse);
            // A zero reference would divide by zero, so the well is left out of that type's
            // average.
            if (base == 0.0)
                continue;
            const double normalized = current->GetResults(type, ValueResponse) * 100.0 / base;
            current->SetResults(type, ValueNormalized, normalized);
            lists[type].push_back(normalized);
        }
    }
    // std::map keeps the types ordered, and only types with at least one value get compound
    // results.
    for (const auto& [type, values] : lists) {
        const CAve ave = calculator.Average(values, 0);
        results.SetCompoundResults(task, recording, type, ave.mean, ave.stdDev, ave.count);
    }
}

// Raises one event per response type even when no recording has results for it; such an event has
// empty dose, mean and SD lists.
void ResponseDoseEvents(const CResults& results, enTask task, CEventList& events)
{
    const int recordings = results.GetRecordingCount(task);
    for (enResponseType type : GetResponseTypes()) {
        auto event = std::make_shared<CEvtResponseDose>();
        event->m_ResponseType = type;
        for (int r = 0; r < recordings; ++r) {
            const CResultsRecording* recording = results.GetRecording(task, r);
            if (!recording || !recording->ResultsExist(type))
                continue;
            const CResponseMean& mean = recording->NormalizedResponses.at(type);
            event->m_Doses.push_back(recording->Dose);
            event->m_Means.push_back(mean.normMean);
            event->m_SDs.push_back(mean.normStdDev);
        }
        events.push_back(std::move(event));
    }
}

// The sum telescopes, so the result equals (last - first) / (count - 1), truncated toward zero:
// {0, 1000, 2100} gives 2100 / 2 = 1050. Needs at least two times; IsiEvents calls it only with
// three or more.
int64_t MeanIsi(const std::vector<int64_t>& times)
{
    int64_t sum = 0;
    for (size_t i = 1; i < times.size(); ++i)
        sum += times[i] - times[i - 1];
    return sum / static_cast<int64_t>(times.size() - 1);
}

void IsiEvents(const CResults& results, enTask task, int wellID, CEventList& events)
{
    const int recordings = results.GetRecordingCount(task);
    for (int r = 0; r < recordings; ++r) {
        const CResultsWell* well = results.GetWellResults(task, r, wellID);
        // Wells with two or fewer detection times are skipped. n times yield n-1 events, all
        // carrying the same mean.
        if (!well || well->FPfastDetectionTimes.size() <= 2)
            continue;
        const std::vector<int64_t>& times = well->FPfastDetectionTimes;
        const int64_t mean = MeanIsi(times);
        for (size_t i = 1; i < times.size(); ++i) {
            auto event = std::make_shared<CEvtISI>();
            event->m_Recording = r;
            event->m_DetectionTime = times[i];
            event->m_ISI = times[i] - times[i - 1];
            event->m_MeanISI = mean;
            events.push_back(std::move(event));
        }
    }
}

std::shared_ptr<CEvtNewAverage> NewAverageEvent(int recording, const CResultsWell& well)
{
    auto event = std::make_shared<CEvtNewAverage>();
    event->m_Recording = recording;
    event->m_AverageTick = well.AverageTick;
    event->m_AveragePrePeakTime = well.AveragePreFPfastTime;
    event->m_Count = static_cast<int>(well.AverageCount);
    event->m_Average = well.Average;
    return event;
}

void AverageEvents(const CResults& results, const CPropAnalyzer& analyzer, enTask task, int wellID,
                   CEventList& events)
{
    const int recordings = results.GetRecordingCount(task);
    for (int r = 0; r < recordings; ++r) {
        const CResultsWell* well = results.GetWellResults(task, r, wellID);
        if (!well || !well->AverageExist())
            continue;
        // For each recording with an average, the events follow the order average, FPmax, FPfast.
        // Each measurement event is added only when its result exists.
        events.push_back(NewAverageEvent(r, *well));
        if (well->ResultsExist(ResponseQTInterval, ValueResponse))
            events.push_back(AveFPmaxEvent(analyzer, task, r, wellID, *well));
        if (well->FPfastDetected)
            events.push_back(AveFPfastEvent(analyzer, task, r, wellID, *well));
    }
}

std::shared_ptr<CEvtAveFPmax> AveFPmaxEvent(const CPropAnalyzer& analyzer, enTask task, int recording,
                                            int wellID, const CResultsWell& well)
{
    auto event = std::make_shared<CEvtAveFPmax>();
    event->m_Recording = recording;
    event->m_Selection = analyzer.GetSelection(task, recording, wellID, ResponseQTInterval);
    event->m_QT = static_cast<int64_t>(well.GetResults(ResponseQTInterval, ValueResponse));
    return event;
}

std::shared_ptr<CEvtAveFPfast> AveFPfastEvent(const CPropAnalyzer& analyzer, enTask task, int recording,
                                              int wellID, const CResultsWell& well)
{
    // A response without a raw value is sent as kMissingValue rather than 0, so a receiver can
    // tell it apart from a measured 0.
    auto raw = [&](enResponseType type) {
        return well.ResultsExist(type, ValueResponse) ? well.GetResults(type, ValueResponse) : kMissingValue;
    };
    auto event = std::make_shared<CEvtAveFPfast>();
    event->m_Recording = recording;
    event->m_Selection = analyzer.GetSelection(task, recording, wellID, ResponseNaAmplitude);
    event->m_NaSlope = raw(ResponseNaSlope);
    event->m_NaAmplitude = raw(ResponseNaAmplitude);
    event->m_MaxAmplitude = well.FPfastMaxAmp;
    event->m_MaxTime = well.FPfastMaxAmpTimeStamp;
    event->m_MinAmplitude = well.FPfastMinAmp;
    event->m_MinTime = well.FPfastMinAmpTimeStamp;
    event->m_SlopeX0 = well.FPfastSlopeX0;
    event->m_SlopeY0 = well.FPfastSlopeY0;
    event->m_SlopeX1 = well.FPfastSlopeX1;
    event->m_SlopeY1 = well.FPfastSlopeY1;
    return event;
}

bool ApplyCursorCorrection(const CPropCursorMoved& cursor, enTask task, int wellID, CResults& results,
                           CPropAnalyzer& analyzer)
{
    CResultsWell* well = results.GetWellResults(task, cursor.m_Recording, wellID);
    if (!well)
        return false;
    double value = 0.0;
    switch (cursor.m_Kind) {
    case CPropCursorMoved::KindQT:
        value = cursor.m_Position;
        break;
    case CPropCursorMoved::KindMaxAmplitude:
        well->FPfastMaxAmpTimeStamp = static_cast<int64_t>(cursor.m_Position);
        well->FPfastMaxAmp = cursor.m_Amplitude;
        value = well->FPfastMaxAmp - well->FPfastMinAmp;
        break;
    case CPropCursorMoved::KindMinAmplitude:
        well->FPfastMinAmpTimeStamp = static_cast<int64_t>(cursor.m_Position);
        well->FPfastMinAmp = cursor.m_Amplitude;
        value = well->FPfastMaxAmp - well->FPfastMinAmp;
        break;
    default:
        break;
    }
    const auto type = static_cast<enResponseType>(cursor.m_ResponseType);
    analyzer.SetSelection(task, cursor.m_Recording, wellID, type, SelectionManually);
    well->SetResults(type, ValueResponse, value);
    return true;
}

} // namespace AnalysisSteps
