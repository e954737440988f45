#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Events the controller raises to its observers. Every event is a self-contained
// value: it owns its samples and averages and states their counts, so it may be
// queued to another thread and read after the sender has moved on (see
// CEventSink). Receivers get it read-only and tell events apart by their
// run-time type.
class CNotifyEvent
{
public:
    virtual ~CNotifyEvent() = default;
};

// One segment of raw data of one well, sent by the engine pass.
class CEvtNewRawData : public CNotifyEvent
{
public:
    // AD values, m_Count of them. The end time is that of the last sample:
    // m_Count = (m_SegmentEnd - m_SegmentStart) / m_SampleInterval + 1.
    std::vector<uint16_t> m_Samples;
    unsigned int m_Count = 0;
    int m_Task = 0; // enTask
    int m_Well = 0;
    int m_Recording = 0;
    int64_t m_SegmentStart = 0;   // microseconds
    int64_t m_SegmentEnd = 0;     // microseconds
    int64_t m_SampleInterval = 0; // microseconds

    // Copies one segment as the raw data reader hands it out (valid only until
    // its next read).
    void AssignSegment(const uint16_t* samples, unsigned int count, int64_t start, int64_t end)
    {
        m_Samples.assign(samples, samples + count);
        m_Count = count;
        m_SegmentStart = start;
        m_SegmentEnd = end;
    }
};

// One segment of the selected well, sent by the playback.
class CEvtNewRawDataWell : public CEvtNewRawData
{
};

class CEvtNewWell : public CNotifyEvent
{
public:
    int m_Well = -1;
    std::string m_Label;
    std::vector<int64_t> m_Doses;
};

class CEvtNewAverage : public CNotifyEvent
{
public:
    int m_Recording = 0;
    int64_t m_AverageTick = 0;        // sample interval of the average, microseconds
    int64_t m_AveragePrePeakTime = 0; // microseconds before the Na peak
    int m_Count = 0;                  // beats in the average
    std::vector<double> m_Average;    // volts, one value per average tick
};

class CEvtISI : public CNotifyEvent
{
public:
    int m_Recording = 0;
    int64_t m_DetectionTime = 0; // microseconds
    int64_t m_ISI = 0;           // microseconds
    int64_t m_MeanISI = 0;       // microseconds
};

class CEvtAveFPmax : public CNotifyEvent
{
public:
    int m_Recording = 0;
    int m_Selection = 0; // enSelection of the QT-Interval
    int64_t m_QT = 0;    // microseconds
};

class CEvtAveFPfast : public CNotifyEvent
{
public:
    int m_Recording = 0;
    int m_Selection = 0; // enSelection of the Na-Amplitude
    double m_NaSlope = 0.0;
    double m_NaAmplitude = 0.0;
    double m_MaxAmplitude = 0.0;
    int64_t m_MaxTime = 0;
    double m_MinAmplitude = 0.0;
    int64_t m_MinTime = 0;
    double m_SlopeX0 = 0.0;
    double m_SlopeY0 = 0.0;
    double m_SlopeX1 = 0.0;
    double m_SlopeY1 = 0.0;
};

// The dose-response of one response type; the lists are index-aligned and hold
// only the recordings that have compound results.
class CEvtResponseDose : public CNotifyEvent
{
public:
    int m_ResponseType = 0;        // enResponseType
    std::vector<uint64_t> m_Doses; // picomolar
    std::vector<double> m_Means;   // normalized, percent
    std::vector<double> m_SDs;     // normalized, percent
};

class CEvtPropAnalyzerChanged : public CNotifyEvent
{
};

class CEvtTaskSwitch : public CNotifyEvent
{
public:
    int m_Step = 0;  // enAnalyzerStep
    int m_State = 0; // enTaskState
};

// A failure or refusal of the playback or the analysis, for the user. Worker
// threads never call the user interface: the window shows these on its own thread.
class CEvtMessage : public CNotifyEvent
{
public:
    int m_Step = 0; // enAnalyzerStep of the work that reports
    std::string m_Text;
};

// How far the engine pass or the Detect step has come.
class CEvtProgress : public CNotifyEvent
{
public:
    int m_Step = 0;       // enAnalyzerStep
    int m_Recording = 0;  // the recording being worked on
    int m_Recordings = 0; // of this many
    int m_PerMille = 0;   // of the whole step, 0 to 1000
};
