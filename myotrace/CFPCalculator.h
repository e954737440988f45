#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MyotraceExport.h"

// Part of the Na fall that the FPfast slope is fitted to: the full fall, or the
// fall without its first and last 10 % or 30 %. Any other value counts as the
// full fall.
enum enFPfastSlopeRange : int {
    SlopeRangeFull = 0,
    SlopeRange10to90 = 1,
    SlopeRange30to70 = 2,
};

// Mean, sample standard deviation (divisor count - 1) and number of values.
class MYOTRACE_API CAve
{
public:
    double mean = 0.0;
    double stdDev = 0.0;
    int count = 0;
};

// The T-wave extremum of an averaged FP.
class MYOTRACE_API CFPmax
{
public:
    bool found = false;
    // 0 none, 1 positive peak, 2 negative peak.
    int type = 0;
    // Time of the extremum on the caller's time axis.
    int64_t time = 0;
};

// The Na spike of an averaged FP. Amplitudes in the input's unit (volts); the
// line fitted to the fall in microvolts over the caller's time unit.
class MYOTRACE_API CFPfast
{
public:
    bool detected = false;
    double slope = 0.0;     // microvolts per time unit
    double intercept = 0.0; // microvolts
    double minAmp = 0.0;    // bottom of the Na fall
    double maxAmp = 0.0;    // top of the Na fall
    int64_t minTime = 0;
    int64_t maxTime = 0;
    double slopeX0 = 0.0; // time of the first fitted sample
    double slopeY0 = 0.0; // line value at slopeX0 (microvolts)
    double slopeX1 = 0.0; // time of the last fitted sample
    double slopeY1 = 0.0; // line value at slopeX1 (microvolts)
};

// A stretch of a derivative with one sign (falling: < 0, rising: >= 0), used
// by the T-wave search: the sum of its derivative values and the times of its
// first and last sample.
class MYOTRACE_API CFPRun
{
public:
    double sum = 0.0;
    int64_t firstTime = 0;
    int64_t lastTime = 0;
};

// Stateless offline measurements. Time axis: sample i of a signal with sample
// interval dt and offset t0 lies at i * dt - t0 (for an average FP, t0 is the
// pre-peak time, so times count from the Na peak).
class MYOTRACE_API CFPCalculator
{
public:
    // Mean and standard deviation; with clipFactor k > 0 the values outside the
    // open band mean +- k * sd of all values are dropped first.
    CAve Average(const std::vector<double>& values, int clipFactor) const;
    // value * 100 / reference for every value, in order.
    std::vector<double> Normalize(double reference, const std::vector<double>& values) const;
    // T-wave extremum of v (volts) searched between begin and end (both included).
    CFPmax FPmax(const std::vector<double>& v, int64_t dt, int64_t t0, int64_t begin, int64_t end) const;
    // Na spike of v (volts): the deepest falling run, its top and the fitted slope.
    CFPfast FPfast(const std::vector<double>& v, int64_t dt, int64_t t0, enFPfastSlopeRange range) const;

    // Plain mean and sample standard deviation of n values.
    static CAve PlainAverage(const double* values, std::size_t n);
    // Average with a clip factor over n values (raw AD values are taken as
    // doubles), without copying the values that are kept.
    static CAve ClippedAverage(const double* values, std::size_t n, int clipFactor);
    static CAve ClippedAverage(const uint16_t* values, std::size_t n, int clipFactor);
    // Least-squares line through (x[i], y[i]); slope and intercept stay 0 for
    // fewer than 2 points, different lengths or all x equal.
    static void LineFit(const std::vector<double>& x, const std::vector<double>& y, double& slope,
                        double& intercept);
    // Derivative of v: first differences (last entry 0) for halfWidth 0, the
    // slope of a sliding line fit over 2 * halfWidth + 1 points (x = j * dt,
    // indexes clamped to the ends) for halfWidth > 0, zeros for halfWidth < 0.
    static std::vector<double> Derivative(const std::vector<double>& v, int64_t dt, int halfWidth);

    // Building blocks of FPmax.
    // Splits a derivative (times alongside) into monotone runs; the first run
    // takes the sign of the first value.
    static std::vector<CFPRun> MonotoneRuns(const std::vector<double>& derivative,
                                            const std::vector<int64_t>& times);
    // The runs whose sum lies more than twice the standard deviation of all run
    // sums away from their mean, in order.
    static std::vector<CFPRun> OutstandingRuns(const std::vector<CFPRun>& runs);
    // The extremum chosen from the outstanding runs: with 2 runs a sign change
    // closer than 10000 time units, with 3 to 5 runs a sign change closer than
    // 20000 next to the run of largest magnitude; otherwise none.
    static CFPmax ChooseExtremum(const std::vector<CFPRun>& kept);
};
