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
    double sigma = 0.0;     // standard error of the extremum's time from the fit, time units
                            // (also when too large for the extremum to be reported)
};

// T-wave search by smoothing and a fit of the wave's shape, for averages with
// real noise.
//
// The average is smoothed with a boxcar of the given width applied twice (width
// in time units, so the result does not depend on the sampling rate). The search
// window ends before the earliest next Na spike, so a window longer than the beat
// interval never takes the next beat for the T wave. The largest interior
// extremum of each sign of the smoothed signal against its median (the
// baseline) is a candidate; it is accepted only when it stands out of the noise
// (estimated from the unsmoothed signal's second differences) by minSnr, is at
// least minAmplitude high, rises from below half its height inside the window
// and is as broad as a T wave (full width at half height between minWidth and
// maxWidth). A wave that the window's end cuts off after its top must show a
// quarter of its width and a clear fall beyond the top.
//
// The extremum's time is then fitted: a symmetric bump (a raised cosine of free
// height, width and time) on a straight baseline of free level and slope, by
// least squares on block means of the unsmoothed average (about 20 per width).
// The fit range holds the wave and fitMargin of baseline on either side (as
// far as the window allows; the baseline's level and slope are then well
// determined, and with them the extremum's time) and is kept symmetric about the fitted extremum (refitted
// until it stays put), so a wave of another symmetric shape is not pulled aside and baseline drift under the
// wave does not tilt it; only a wave cut off by the window's end is fitted over an asymmetric range. The
// fit's standard error of the time (from the residuals) must not exceed maxSigma: an extremum that cannot be
// placed surely is reported as none. Of two accepted candidates the higher is the T wave (and is fitted).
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
        int64_t maxSigma = 2000;       // extrema placed less surely (standard error) are not reported
        int64_t fitMargin = 100000;    // baseline fitted on either side of the wave
    };

    CFPmaxFit() = default;
    explicit CFPmaxFit(const CSettings& settings) : m_settings(settings) {}

    const CSettings& Settings() const { return m_settings; }

    // T-wave extremum of v (volts; sample i at i * dt - t0) between begin and
    // end (both included), but before nextBeat - the guard when nextBeat > 0
    // (time of the earliest next Na spike on the same axis). moreBeats
    // (optional): an average of one beat more over its first samples (a last
    // beat cut short); the extremum found on v is fitted on it when the fit's
    // range lies within it.
    CFPmaxFitResult Measure(const std::vector<double>& v, int64_t dt, int64_t t0, int64_t begin, int64_t end,
                            int64_t nextBeat, const std::vector<double>* moreBeats = nullptr) const;

    // The earliest next Na spike after a beat, from a recording's detection times
    // (ascending): the shortest interval that is at least half the median
    // interval (a spurious double detection does not count). 0 with fewer than
    // two times.
    static int64_t NextBeat(const std::vector<int64_t>& detectionTimes);

private:
    CSettings m_settings;
};
