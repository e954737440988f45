#pragma once

#include <cstdint>
#include <vector>

// A deliberately plain, one-channel transcription of the engine's online
// algorithms: every sample is read back from the ring by time (one division
// per read), the detector re-sums its whole difference window for every
// sample, the averager adds sample by sample. The tests feed it and the engine
// the same stream and require identical results.
class ReferenceChannel
{
public:
    struct Result
    {
        bool isPeak = false;
        int64_t time = 0;         // Na peak
        uint16_t amplitude = 0;   // Na peak
        int count = 0;            // average
        std::vector<double> data; // average
    };

    ReferenceChannel(int64_t interval, uint16_t adZero, double adFactor);
    void SetFixed(double amplitude, int64_t riseTimeMax, int64_t deadTime);
    void SetAutoAdjust(double factor, int64_t autoAdjustTime, int64_t riseTimeMax, int64_t deadTime);
    void SetAverager(int64_t prePeakTime, int64_t averageTime);
    void Reset();
    // count must not exceed the capacity.
    void Feed(const uint16_t* samples, int count);

    std::vector<Result> results;

private:
    uint16_t SampleAt(int64_t t) const;
    void Append(const uint16_t* samples, int count);
    void Learn(int64_t first, int64_t last);
    void Detect(int64_t first, int64_t last);
    void Emit();
    void OnPeak(int64_t time);
    void Average(int64_t first, int64_t last);
    static double ClippedSd(const std::vector<double>& values);

    int64_t m_interval;
    uint16_t m_adZero;
    double m_adFactor;

    // ring
    std::vector<uint16_t> m_data;
    int m_capacity;
    int m_writePos = 0;
    int m_oldestIndex = 0;
    int64_t m_oldestTime = 0;
    int64_t m_totalTime = 0;
    bool m_wrapped = false;
    uint16_t m_beforeBlock = 0; // newest sample before the block being fed

    // detector
    bool m_pending = false;
    int64_t m_autoTime = 0;
    int64_t m_learnedTime = 0;
    double m_factor = 0.0;
    std::vector<double> m_learning;
    int m_threshold = 0;
    std::vector<int> m_differences;
    int m_pos = 0;
    int64_t m_deadTime = 0;
    int64_t m_lastDetection = 0;
    int m_triggerDifference = 0;
    int64_t m_peakTime = 0;
    uint16_t m_peakValue = 0;
    bool m_armed = true;
    bool m_searching = false;

    // averager
    int64_t m_prePeak = 0;
    int64_t m_averageTime = 0;
    bool m_collecting = false;
    int64_t m_windowStart = 0;
    int64_t m_windowEnd = 0;
    int m_count = 0;
    int m_index = 0;
    std::vector<int64_t> m_sums;
};
