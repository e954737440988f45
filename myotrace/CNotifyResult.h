#pragma once

#include <cstdint>
#include <vector>

#include "MyotraceExport.h"

// Base of every result the engine hands to its data handler. Handlers tell the
// kinds apart by their run-time type. A result lives only for the duration of
// the handler call; copy what you keep.
class MYOTRACE_API CNotifyResult
{
public:
    CNotifyResult() = default;
    CNotifyResult(const CNotifyResult&) = default;
    CNotifyResult& operator=(const CNotifyResult&) = default;
    virtual ~CNotifyResult();
};

// One detected Na peak: its time (in units of the sample interval, counted from
// the last reset) and the raw AD value at the bottom of the fall.
class MYOTRACE_API CResFPfast : public CNotifyResult
{
public:
    CResFPfast(int channel, int64_t time, uint16_t amplitude);
    CResFPfast(const CResFPfast&) = default;
    CResFPfast& operator=(const CResFPfast&) = default;
    ~CResFPfast() override;

    int GetChID() const { return m_channel; }
    int64_t GetTime() const { return m_time; }
    // Raw AD value, not converted to volts.
    uint16_t GetAmp() const { return m_amplitude; }

private:
    int m_channel;
    int64_t m_time;
    uint16_t m_amplitude;
};

// The running average of all FP windows completed since the last reset, in
// volts, one value per sample interval; sample i lies at i * interval - pre-peak
// time relative to the Na peak.
class MYOTRACE_API CResFPAve : public CNotifyResult
{
public:
    CResFPAve(int channel, int count);
    // A copy owns its values, also when the original shows the sender's.
    CResFPAve(const CResFPAve& other);
    CResFPAve& operator=(const CResFPAve& other);
    ~CResFPAve() override;

    const std::vector<double>& GetData() const { return m_show ? m_show(m_sender) : m_data; }
    int GetChID() const { return m_channel; }
    // Number of FP windows in the average.
    int GetCount() const { return m_count; }

    void SetData(std::vector<double> data)
    {
        m_data = std::move(data);
        m_show = nullptr;
    }
    // Shows the sender's values, made by show(sender) when first asked for,
    // instead of a copy; valid during the handler call. The averager converts
    // its sums to volts only for a handler that reads them.
    using Show = const std::vector<double>& (*)(const void* sender);
    void ShowData(Show show, const void* sender)
    {
        m_show = show;
        m_sender = sender;
    }

private:
    int m_channel;
    int m_count;
    std::vector<double> m_data;
    Show m_show = nullptr;
    const void* m_sender = nullptr;
};
