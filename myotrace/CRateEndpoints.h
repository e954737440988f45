#pragma once

#include <cstdint>
#include <vector>

#include "MyotraceExport.h"

// Beat-rate endpoints of one well and dose, from its Na-peak detection times
// (microseconds, ascending) and its QT interval: the mean beat period (RR) with
// the sample SD and CV of the intervals, the beat rate, and the QT corrected to
// a beat period of 1 s by Fridericia (QT / RR^(1/3)) and Bazett (QT / RR^(1/2)),
// RR in seconds. Every interval between consecutive detections counts.
class MYOTRACE_API CRateEndpoints
{
public:
    int intervals = 0;         // number of beat intervals (detections - 1)
    double meanPeriodUs = 0.0; // mean beat interval; 0 without intervals
    double sdPeriodUs = 0.0;   // sample SD (divisor intervals - 1); 0 for one interval
    double cvPercent = 0.0;    // SD / mean x 100
    double rateBpm = 0.0;      // 60 / mean period in seconds
    bool hasQT = false;        // a QT was given and a period measured
    double qtUs = 0.0;
    double qtcFridericiaUs = 0.0;
    double qtcBazettUs = 0.0;

    // qtUs <= 0 (or NaN) means no QT; the corrected values then stay 0, as they
    // do without a beat interval.
    static CRateEndpoints Compute(const std::vector<int64_t>& detectionTimes, double qtUs);
};
