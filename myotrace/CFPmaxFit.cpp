#include "CFPmaxFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Floor division for times that may be negative.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// Boxcar of m samples (m odd), ends held at the first and last value.
std::vector<double> Boxcar(const std::vector<double>& v, int m)
{
    const int n = static_cast<int>(v.size());
    const int h = m / 2;
    auto at = [&](int i) { return v[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    std::vector<double> out(v.size());
    double sum = 0.0;
    for (int j = -h; j <= h; ++j)
        sum += at(j);
    for (int i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)] = sum / m;
        sum += at(i + h + 1) - at(i - h);
    }
    return out;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

struct Line
{
    double a = 0.0; // value at index 0
    double b = 0.0; // per sample
    double At(int i) const { return a + b * i; }
};

double Mean(const std::vector<double>& v, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i <= to; ++i)
        sum += v[static_cast<size_t>(i)];
    return sum / (to - from + 1);
}

// Least-squares line through y[from .. to].
Line FitLine(const std::vector<double>& y, int from, int to)
{
    const double xm = 0.5 * (from + to);
    const double ym = Mean(y, from, to);
    double sxy = 0.0, sxx = 0.0;
    for (int i = from; i <= to; ++i) {
        const double dx = i - xm;
        sxy += dx * (y[static_cast<size_t>(i)] - ym);
        sxx += dx * dx;
    }
    Line line;
    line.b = sxx > 0.0 ? sxy / sxx : 0.0;
    line.a = ym - line.b * xm;
    return line;
}

struct Anchor
{
    bool ok = false;
    double x = 0.0;
    double y = 0.0;
};

Anchor MeanAnchor(const std::vector<double>& s, int from, int to, int minLength)
{
    Anchor anchor;
    if (to - from >= minLength) {
        anchor.ok = true;
        anchor.x = 0.5 * (from + to);
        anchor.y = Mean(s, from, to);
    }
    return anchor;
}

Line Through(const Anchor& p, const Anchor& q)
{
    Line line;
    line.b = (q.y - p.y) / (q.x - p.x);
    line.a = p.y - line.b * p.x;
    return line;
}

// Baseline under a peak, so that a slow drift does not tilt it. Anchors: the
// means just before and just after the wave (where the wave and a leading lobe
// have ended) and the stretch before the Na spike (pre). The line through the
// two sides of the wave where both lie in the window; else through the pre
// stretch and the right side (still spanning the wave); with the left side
// only, the line fitted to a longer stretch of it, or through the pre stretch
// and it, where the lever is long enough for the slope to be more than noise;
// else a constant.
Line OutsideBaseline(const std::vector<double>& s, int lo, int hi, int c, int hwLeft, int hwRight, int m,
                     int preEnd, double median)
{
    const int leftEnd = c - (9 * hwLeft) / 2 - m;
    const int leftBegin = std::max(lo, leftEnd - 2 * hwLeft - m);
    const int rightBegin = c + 2 * hwRight + m;
    const int rightEnd = std::min(hi, rightBegin + 2 * hwRight + m);
    const Anchor left = MeanAnchor(s, leftBegin, leftEnd, m);
    const Anchor right = MeanAnchor(s, rightBegin, rightEnd, m);
    const Anchor pre = MeanAnchor(s, 0, preEnd, m);
    if (left.ok && right.ok)
        return Through(left, right);
    if (right.ok)
        return pre.ok ? Through(pre, right) : Line{right.y, 0.0};
    if (left.ok) {
        const int from = std::max(lo, leftEnd - 4 * hwLeft - 2 * m);
        if (2 * (leftEnd - from) >= c - (from + leftEnd) / 2)
            return FitLine(s, from, leftEnd);
        if (pre.ok && 2.0 * (left.x - pre.x) >= c - left.x)
            return Through(pre, left);
        return Line{left.y, 0.0};
    }
    return Line{median, 0.0};
}

struct CCandidate
{
    int index = -1;
    double height = 0.0; // smoothed value against the baseline, signed
};

// Least-squares parabola a0 + a1 x + a2 x^2 through y[c - h .. c + h] with x in
// samples from c (symmetric, so the odd sums vanish).
struct CParabola
{
    bool ok = false;
    double vertex = 0.0; // samples from c
    double value = 0.0;
    double a2 = 0.0;
};

CParabola FitParabola(const std::vector<double>& y, int c, int h)
{
    CParabola p;
    double s0 = 0.0, s2 = 0.0, s4 = 0.0, y0 = 0.0, y1 = 0.0, y2 = 0.0;
    for (int k = -h; k <= h; ++k) {
        const double x = k;
        const double x2 = x * x;
        const double yv = y[static_cast<size_t>(c + k)];
        s0 += 1.0;
        s2 += x2;
        s4 += x2 * x2;
        y0 += yv;
        y1 += x * yv;
        y2 += x2 * yv;
    }
    const double det = s0 * s4 - s2 * s2;
    if (s2 <= 0.0 || det <= 0.0)
        return p;
    const double a1 = y1 / s2;
    p.a2 = (s0 * y2 - s2 * y0) / det;
    const double a0 = (y0 - p.a2 * s2) / s0;
    if (p.a2 == 0.0)
        return p;
    p.vertex = -a1 / (2.0 * p.a2);
    p.value = a0 - a1 * a1 / (4.0 * p.a2);
    p.ok = std::isfinite(p.vertex) && std::isfinite(p.value);
    return p;
}

} // namespace

int64_t CFPmaxFit::NextBeat(const std::vector<int64_t>& detectionTimes)
{
    std::vector<int64_t> intervals;
    for (size_t i = 1; i < detectionTimes.size(); ++i)
        if (detectionTimes[i] > detectionTimes[i - 1])
            intervals.push_back(detectionTimes[i] - detectionTimes[i - 1]);
    if (intervals.empty())
        return 0;
    std::vector<int64_t> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const int64_t median = sorted[sorted.size() / 2];
    for (int64_t interval : sorted)
        if (2 * interval >= median)
            return interval;
    return median;
}

CFPmaxFitResult CFPmaxFit::Measure(const std::vector<double>& v, int64_t dt, int64_t t0, int64_t begin,
                                   int64_t end, int64_t nextBeat) const
{
    CFPmaxFitResult r;
    // An average read back from a file may hold anything: no NaN or infinity
    // reaches the sorting and fitting below.
    if (dt <= 0 || v.size() < 3 || v.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 4) ||
        !std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); }))
        return r;
    // Times come from settings files too: bounded so that no sum or product below
    // can overflow (10^15 us is 30 years; a sample interval of 1000 s is no FP).
    constexpr int64_t kTimeLimit = 1'000'000'000'000'000;
    if (dt > 1'000'000'000 || t0 < -kTimeLimit || t0 > kTimeLimit)
        return r;
    begin = std::clamp(begin, -kTimeLimit, kTimeLimit);
    end = std::clamp(end, -kTimeLimit, kTimeLimit);
    nextBeat = std::clamp<int64_t>(nextBeat, 0, kTimeLimit);
    const int n = static_cast<int>(v.size());

    // Search window in sample indexes.
    int64_t last = end;
    if (nextBeat > 0)
        last = std::min(last, nextBeat - m_settings.nextBeatGuard);
    const int lo = static_cast<int>(std::clamp<int64_t>(CeilDiv(begin + t0, dt), 0, n));
    const int hi = static_cast<int>(std::clamp<int64_t>(FloorDiv(last + t0, dt), -1, n - 1));
    r.searchEnd = static_cast<int64_t>(hi) * dt - t0;

    int m = static_cast<int>(std::max<int64_t>(1, (m_settings.smoothWidth + dt / 2) / dt));
    if (m % 2 == 0)
        ++m;
    // The window must hold a peak with room on both sides.
    if (hi - lo < 4 * m || hi - lo < 8)
        return r;

    // Noise of the unsmoothed signal from its second differences (robust: the
    // median absolute value; a smooth T wave adds next to nothing to them).
    std::vector<double> d2;
    d2.reserve(static_cast<size_t>(hi - lo));
    for (int i = lo + 1; i < hi; ++i)
        d2.push_back(std::abs(v[static_cast<size_t>(i - 1)] - 2.0 * v[static_cast<size_t>(i)] +
                              v[static_cast<size_t>(i + 1)]));
    const double sigma = 1.4826 * Median(d2) / std::sqrt(6.0);
    // The boxcar twice is a triangle of 2m - 1 weights (m - |j|) / m^2.
    double kernelSq = 0.0;
    for (int j = -(m - 1); j <= m - 1; ++j) {
        const double k = static_cast<double>(m - std::abs(j)) / (static_cast<double>(m) * m);
        kernelSq += k * k;
    }
    r.noise = sigma * std::sqrt(kernelSq);

    const std::vector<double> s = Boxcar(Boxcar(v, m), m);
    // The stretch before the Na spike, clear of the spike by a smoothing width.
    const int preEnd = static_cast<int>(std::clamp<int64_t>(t0 / dt, 0, n - 1)) - 2 * m;
    const double baseline = Median(std::vector<double>(s.begin() + lo, s.begin() + hi + 1));

    // Interior local extrema: one smoothing width away from the window's ends, so
    // a trend running into an end is not taken for a peak.
    CCandidate best[2]; // 0 positive, 1 negative
    for (int i = lo + m; i <= hi - m; ++i) {
        const double here = s[static_cast<size_t>(i)];
        const double before = s[static_cast<size_t>(i - 1)];
        const double after = s[static_cast<size_t>(i + 1)];
        const double h = here - baseline;
        if (here >= before && here > after && h > best[0].height)
            best[0] = {i, h};
        if (here <= before && here < after && h < best[1].height)
            best[1] = {i, h};
    }

    // Of the candidates that pass, the one that stands out most.
    const int64_t widthMin = m_settings.minWidth / dt;
    const int64_t widthMax = m_settings.maxWidth / dt;
    CFPmaxFitResult accepted = r;
    double acceptedHeight = 0.0;
    double acceptedSnr = 0.0;
    for (const CCandidate& cand : best) {
        if (cand.index < 0)
            continue;
        const double snr = r.noise > 0.0 ? std::abs(cand.height) / r.noise : HUGE_VAL;
        r.snr = std::max(r.snr, snr);
        if (snr < m_settings.minSnr || std::abs(cand.height) < m_settings.minAmplitude ||
            std::abs(cand.height) <= acceptedHeight)
            continue;
        const double sign = cand.height > 0.0 ? 1.0 : -1.0;
        // Full width at half height. The wave must fall to half its height on
        // both sides inside the window: a peak cut off by the window's end (an
        // averaging window too short for the wave) has no trustworthy extremum.
        const double half = 0.5 * std::abs(cand.height);
        int left = cand.index;
        while (left > lo && sign * (s[static_cast<size_t>(left)] - baseline) > half)
            --left;
        int right = cand.index;
        while (right < hi && sign * (s[static_cast<size_t>(right)] - baseline) > half)
            ++right;
        if (sign * (s[static_cast<size_t>(left)] - baseline) > half ||
            sign * (s[static_cast<size_t>(right)] - baseline) > half)
            continue;
        const int hwLeft = cand.index - left;
        const int hwRight = right - cand.index;
        const int width = hwLeft + hwRight;
        if (width < widthMin || width > widthMax)
            continue;

        const int c = cand.index;
        const Line line = OutsideBaseline(s, lo, hi, c, hwLeft, hwRight, m, preEnd, baseline);
        // Matched filter: a triangle about as wide as the peak (the boxcar of its
        // width applied twice), kept inside the window on both sides of the
        // peak so that neither the Na spike nor the next beat leaks in.
        const int reach = std::min({width, c - lo, hi - c});
        int wm = std::max(1, reach);
        if (wm % 2 == 0)
            --wm;
        const int from = std::max(lo, c - 2 * wm - width);
        const int to = std::min(hi, c + 2 * wm + width);
        std::vector<double> part(static_cast<size_t>(to - from + 1));
        for (int i = from; i <= to; ++i)
            part[static_cast<size_t>(i - from)] = v[static_cast<size_t>(i)] - line.At(i);
        const std::vector<double> f = Boxcar(Boxcar(part, wm), wm);

        // The filtered peak near the candidate, refined by a parabola through
        // its top quarter.
        const int span = std::max(2, width / 2);
        int peak = c - from;
        for (int i = std::max(0, c - from - span); i <= std::min(to - from, c - from + span); ++i)
            if (sign * f[static_cast<size_t>(i)] > sign * f[static_cast<size_t>(peak)])
                peak = i;
        double vertex = 0.0;
        const int hf = std::min({std::max(2, width / 8), peak, to - from - peak});
        if (hf >= 2) {
            const CParabola p = FitParabola(f, peak, hf);
            if (p.ok && sign * p.a2 < 0.0 && std::abs(p.vertex) <= hf)
                vertex = p.vertex;
        }
        accepted.extremum.found = true;
        accepted.extremum.type = sign > 0.0 ? 1 : 2;
        accepted.extremum.time = std::llround((from + peak + vertex) * static_cast<double>(dt)) - t0;
        accepted.amplitude = cand.height;
        accepted.width = static_cast<double>(static_cast<int64_t>(width) * dt);
        acceptedHeight = std::abs(cand.height);
        acceptedSnr = snr;
    }
    accepted.snr = accepted.extremum.found ? acceptedSnr : r.snr;
    return accepted;
}
