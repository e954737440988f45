#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "CMyotrace.h"
#include "CNotifyResult.h"

// A test trace: sample n (counting from 1) is v[n - 1] and lies at time
// n * interval after the stream start.
struct Trace
{
    Trace(size_t length, int base) : v(length, static_cast<uint16_t>(base)) {}
    // Overwrites the samples from sample number n on.
    void Set(int n, std::initializer_list<int> values)
    {
        for (int value : values)
            v.at(static_cast<size_t>(n++ - 1)) = static_cast<uint16_t>(value);
    }
    // Adds offsets to the samples from sample number n on.
    void Add(int n, std::initializer_list<int> offsets)
    {
        for (int offset : offsets) {
            uint16_t& s = v.at(static_cast<size_t>(n++ - 1));
            s = static_cast<uint16_t>(s + offset);
        }
    }
    uint16_t At(int n) const { return v.at(static_cast<size_t>(n - 1)); }
    std::vector<uint16_t> v;
};

// One Na peak as the data handler received it.
struct Peak
{
    int channel = 0;
    int64_t time = 0;
    uint16_t amplitude = 0;
    bool operator==(const Peak&) const = default;
};

// Collects what the engine hands to its data handler, in order.
class EngineRecorder
{
public:
    struct Average
    {
        int channel = 0;
        int count = 0;
        std::vector<double> data;
        size_t peaksBefore = 0; // Na peaks received before this average
    };

    void Attach(CMyotrace& engine) { engine.SetDataHandler(&EngineRecorder::Handle, this); }

    static void Handle(void* userData, const CNotifyResult& result)
    {
        auto* self = static_cast<EngineRecorder*>(userData);
        if (const auto* peak = dynamic_cast<const CResFPfast*>(&result))
            self->peaks.push_back({peak->GetChID(), peak->GetTime(), peak->GetAmp()});
        else if (const auto* ave = dynamic_cast<const CResFPAve*>(&result))
            self->averages.push_back({ave->GetChID(), ave->GetCount(), ave->GetData(), self->peaks.size()});
        else
            ++self->others;
    }

    std::vector<int64_t> PeakTimes() const
    {
        std::vector<int64_t> times;
        for (const Peak& p : peaks)
            times.push_back(p.time);
        return times;
    }

    std::vector<Peak> peaks;
    std::vector<Average> averages;
    int others = 0;
};

// Feeds samples to one channel in blocks of the sizes in `blocks`, in order;
// the last size repeats until the samples are used up.
inline void FeedInBlocks(CMyotrace& engine, int channel, const std::vector<uint16_t>& samples,
                         const std::vector<int>& blocks)
{
    size_t done = 0;
    size_t b = 0;
    while (done < samples.size()) {
        const int size = blocks[std::min(b, blocks.size() - 1)];
        const size_t n = std::min(samples.size() - done, static_cast<size_t>(size));
        engine.NewRawData(channel, samples.data() + done, static_cast<int>(n));
        done += n;
        ++b;
    }
}
