#pragma once

#include <cstdint>
#include <vector>

#include "CFPCalculator.h"
#include "MyotraceExport.h"

// What the peak-fit T-wave search found. extremum has the meaning of FPmax's
// result (found, type 1 positive / 2 negative peak, time on the caller's time
// axis); the rest tells how sure the search is.
class MYOTRACE_API CFPmaxFitResult
{
public:
    CFPmax extremum;
    double amplitude = 0.0; // fitted extremum against the baseline, volts (signed)
    double noise = 0.0;     // noise of the smoothed signal, volts RMS
    double snr = 0.0;       // |amplitude| / noise; 0 when no candidate peak was seen
    double width = 0.0;     // full width at half height of the peak, time units
    int64_t searchEnd = 0;  // end of the window actually searched (before the next beat)
};

// T-wave search by smoothing and a matched filter, for averages with real noise.
//
// The average is smoothed with a boxcar of the given width applied twice (width
// in time units, so the result does not depend on the sampling rate). The search
// window ends before the earliest next Na spike, so a window longer than the beat
// interval never takes the next beat for the T wave. The largest interior
// extremum of each sign of the smoothed signal against its median (the
// baseline) is a candidate; it is accepted only when it stands out of the noise
// (estimated from the unsmoothed signal's second differences) by minSnr, is at
// least minAmplitude high, falls to half its height on both sides inside the
// window (a wave cut off by the end of the average has no trustworthy extremum)
// and is as broad as a T wave (full width at half height between minWidth and
// maxWidth); of two accepted candidates the higher wins. Its time is the peak of
// the signal, less the baseline drift under the wave (a line through the
// signal on either side of the wave), filtered with a triangle as wide as the
// wave (close to the matched filter, and symmetric, so a symmetric wave's
// extremum is not shifted), refined by a parabola through the filtered peak.
//
// Stateless after construction; one object may be used from several threads.
class MYOTRACE_API CFPmaxFit
{
public:
    // Time units are those of dt (microseconds in Corvane).
    class MYOTRACE_API CSettings
    {
    public:
        int64_t smoothWidth = 10000; // 10 ms
        double minSnr = 10.0;
        double minAmplitude = 5e-6;    // volts; smaller waves are not told from drift
        int64_t minWidth = 20000;      // narrower bumps are smoothed noise
        int64_t maxWidth = 450000;     // broader humps are baseline wander
        int64_t nextBeatGuard = 40000; // kept clear before the next Na spike
    };

    CFPmaxFit() = default;
    explicit CFPmaxFit(const CSettings& settings) : m_settings(settings) {}

    const CSettings& Settings() const { return m_settings; }

    // T-wave extremum of v (volts; sample i at i * dt - t0) between begin and
    // end (both included), but before nextBeat - the guard when nextBeat > 0
    // (time of the earliest next Na spike on the same axis).
    CFPmaxFitResult Measure(const std::vector<double>& v, int64_t dt, int64_t t0, int64_t begin, int64_t end,
                            int64_t nextBeat) const;

    // The earliest next Na spike after a beat, from a recording's detection times
    // (ascending): the shortest interval that is at least half the median
    // interval (a spurious double detection does not count). 0 with fewer than
    // two times.
    static int64_t NextBeat(const std::vector<int64_t>& detectionTimes);

private:
    CSettings m_settings;
};
