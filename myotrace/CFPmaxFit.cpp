#include "CFPmaxFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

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

// True when no value is infinite or NaN (exponent bits all set); without a
// branch per value.
bool AllFinite(const std::vector<double>& v)
{
    constexpr uint64_t kExponent = 0x7FF0000000000000ull;
    uint64_t bad = 0;
    for (double x : v) {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bad |= static_cast<uint64_t>((bits & kExponent) == kExponent);
    }
    return bad == 0;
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

struct CCandidate
{
    int index = -1;
    double height = 0.0; // smoothed value against the baseline, signed
};

// A T wave as the fit sees it: a raised-cosine bump of full width at half
// height 1 (smooth, symmetric, and nothing beyond twice that width, so the
// stretch beyond the wave is baseline only), and its derivative.
double Bump(double u)
{
    return std::abs(u) >= 1.0 ? 0.0 : 0.5 * (1.0 + std::cos(std::numbers::pi * u));
}

double BumpSlope(double u)
{
    return std::abs(u) >= 1.0 ? 0.0 : -0.5 * std::numbers::pi * std::sin(std::numbers::pi * u);
}

// Block means of v over [from, to], scaled for the fit: x in widths of the
// wave from origin, y in heights of the wave. About 20 points per width,
// whatever the sampling rate (the blocks are symmetric boxcars, so they shift
// no extremum).
struct CPoints
{
    std::vector<double> x;
    std::vector<double> y;
};

CPoints BlockMeans(const std::vector<double>& v, int from, int to, int origin, int q, double width,
                   double height)
{
    CPoints p;
    const int blocks = (to - from + 1) / q;
    const int first = from + (to - from + 1 - blocks * q) / 2;
    p.x.reserve(static_cast<size_t>(blocks));
    p.y.reserve(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        const int i0 = first + b * q;
        double sum = 0.0;
        for (int i = i0; i < i0 + q; ++i)
            sum += v[static_cast<size_t>(i)];
        p.x.push_back((i0 + 0.5 * (q - 1) - origin) / width);
        p.y.push_back(sum / q / height);
    }
    return p;
}

// y = a + b x + A Bump((x - t) / w): the wave on a straight baseline.
struct CBump
{
    double a = 0.0, b = 0.0, A = 1.0, t = 0.0, w = 1.0;

    double At(double x) const { return a + b * x + A * Bump((x - t) / w); }
};

double Rss(const CPoints& p, const CBump& m)
{
    double rss = 0.0;
    for (size_t j = 0; j < p.x.size(); ++j) {
        const double e = p.y[j] - m.At(p.x[j]);
        rss += e * e;
    }
    return rss;
}

// Solves m z = r (overwritten) by elimination with partial pivoting; false
// when singular.
template <int N> bool Solve(double (&m)[N][N], double (&r)[N], double (&z)[N])
{
    for (int c = 0; c < N; ++c) {
        int piv = c;
        for (int k = c + 1; k < N; ++k)
            if (std::abs(m[k][c]) > std::abs(m[piv][c]))
                piv = k;
        if (!(std::abs(m[piv][c]) > 1e-300))
            return false;
        std::swap(m[c], m[piv]);
        std::swap(r[c], r[piv]);
        for (int k = c + 1; k < N; ++k) {
            const double f = m[k][c] / m[c][c];
            for (int l = c; l < N; ++l)
                m[k][l] -= f * m[c][l];
            r[k] -= f * r[c];
        }
    }
    for (int c = N - 1; c >= 0; --c) {
        double sum = r[c];
        for (int l = c + 1; l < N; ++l)
            sum -= m[c][l] * z[l];
        z[c] = sum / m[c][c];
        if (!std::isfinite(z[c]))
            return false;
    }
    return true;
}

// Normal equations of the five parameters at m: J'J and J'(y - model).
void Normal(const CPoints& p, const CBump& m, double (&jtj)[5][5], double (&jtr)[5])
{
    for (int k = 0; k < 5; ++k) {
        jtr[k] = 0.0;
        for (int l = 0; l < 5; ++l)
            jtj[k][l] = 0.0;
    }
    for (size_t j = 0; j < p.x.size(); ++j) {
        const double x = p.x[j];
        const double u = (x - m.t) / m.w;
        const double d = m.A * BumpSlope(u) / m.w;
        const double jac[5] = {1.0, x, Bump(u), -d, -d * u};
        const double e = p.y[j] - m.At(x);
        for (int k = 0; k < 5; ++k) {
            jtr[k] += jac[k] * e;
            for (int l = k; l < 5; ++l)
                jtj[k][l] += jac[k] * jac[l];
        }
    }
    for (int k = 0; k < 5; ++k)
        for (int l = 0; l < k; ++l)
            jtj[k][l] = jtj[l][k];
}

// Least squares of the bump by Levenberg-Marquardt, started from m's t and w
// (a, b and A are set for them first). False when no fit is found; sigmaT is
// the standard error of t.
bool FitBump(const CPoints& p, CBump& m, double& sigmaT)
{
    if (p.x.size() < 8)
        return false;
    {
        double jtj[3][3] = {}, jtr[3] = {}, z[3] = {};
        for (size_t j = 0; j < p.x.size(); ++j) {
            const double jac[3] = {1.0, p.x[j], Bump((p.x[j] - m.t) / m.w)};
            for (int k = 0; k < 3; ++k) {
                jtr[k] += jac[k] * p.y[j];
                for (int l = 0; l < 3; ++l)
                    jtj[k][l] += jac[k] * jac[l];
            }
        }
        if (!Solve(jtj, jtr, z))
            return false;
        m.a = z[0];
        m.b = z[1];
        m.A = z[2];
    }
    double rss = Rss(p, m);
    double lambda = 1e-3;
    double jtj[5][5], jtr[5];
    for (int it = 0; it < 40; ++it) {
        Normal(p, m, jtj, jtr);
        bool improved = false;
        double step = 0.0;
        for (int tries = 0; tries < 12 && !improved; ++tries) {
            double mm[5][5], r[5], z[5];
            for (int k = 0; k < 5; ++k) {
                r[k] = jtr[k];
                for (int l = 0; l < 5; ++l)
                    mm[k][l] = jtj[k][l] + (k == l ? lambda * jtj[k][k] : 0.0);
            }
            if (!Solve(mm, r, z))
                return false;
            CBump next = m;
            next.a += z[0];
            next.b += z[1];
            next.A += z[2];
            next.t += z[3];
            next.w += z[4];
            const double nextRss = next.w > 0.2 && next.w < 5.0 ? Rss(p, next) : HUGE_VAL;
            if (nextRss <= rss) {
                m = next;
                rss = nextRss;
                step = std::abs(z[3]) + std::abs(z[4]);
                improved = true;
                lambda = std::max(1e-7, lambda * 0.1);
            } else {
                lambda *= 10.0;
            }
        }
        if (!improved || step < 1e-6)
            break;
    }
    // The residual variance times the t diagonal of the inverse of J'J.
    Normal(p, m, jtj, jtr);
    double r[5] = {0.0, 0.0, 0.0, 1.0, 0.0}, z[5];
    if (!Solve(jtj, r, z) || !(z[3] > 0.0))
        return false;
    sigmaT = std::sqrt(rss / static_cast<double>(p.x.size() - 5) * z[3]);
    return std::isfinite(m.t) && std::isfinite(sigmaT);
}

// The extremum refined by the bump fit (sample index, fractional): top holds
// the start (the smoothed peak) and is left alone when the fit does not hold.
// sigma: the standard error of the fitted extremum, samples (maxSigma: the
// most that is reported). margin: the baseline taken in on either side of the
// wave, samples.
bool FitTop(const std::vector<double>& v, int lo, int hi, int width, int margin, double height,
            double maxSigma, double& top, double& sigma)
{
    const double w0 = width;
    const int wave = (11 * width) / 10; // the wave and a tenth of its width either side
    // A longer stretch of baseline holds its level and slope, and so the time
    // of the extremum, far better than the wave's own flanks do.
    const int reach = width + std::max(margin, width / 10);
    const int q = std::max(1, width / 20);
    CBump m;
    double tau = top; // samples
    bool ok = false;
    bool cut = false;
    // First over a range symmetric about the extremum (refitted until it stays
    // put), so that a wave of another shape than the bump is not pulled to one side.
    for (int pass = 0; pass < 4; ++pass) {
        const int mid = static_cast<int>(std::lround(tau));
        const int r = std::min({reach, mid - lo, hi - mid});
        cut = hi - mid < wave;
        if (r < 4 * q || r < width / 4)
            break;
        const CPoints pts = BlockMeans(v, mid - r, mid + r, mid, q, w0, height);
        m.t = (tau - mid) / w0;
        double st = 0.0;
        ok = FitBump(pts, m, st) && m.A > 0.0 && std::abs(m.t) * w0 <= r;
        if (!ok)
            break;
        tau = mid + m.t * w0;
        sigma = st * w0;
        if (std::abs(tau - mid) < 0.5)
            break;
    }
    // A wave cut off by the window's end leaves too little of its fall for a
    // symmetric range: then the range runs to the end, so its rise, top and
    // what there is of its fall place the extremum. Fitted twice: from just
    // before the wave, and with a longer stretch of baseline before it, which
    // holds the baseline's slope better; the longer one is taken when it is
    // surer and agrees with the shorter within twice the shorter's standard
    // error (at most maxSigma; it does not where something else lies before
    // the wave, such as the leading lobe of a biphasic T wave).
    if (cut) {
        const int mid = static_cast<int>(std::lround(ok ? tau : top));
        const double start = (ok ? tau : top) - mid;
        const CBump from = ok ? m : CBump{};
        auto fitFrom = [&](int first, CBump& fit, double& t, double& st) {
            const CPoints pts = BlockMeans(v, first, hi, mid, q, w0, height);
            fit.t = start / w0;
            if (!FitBump(pts, fit, st) || !(fit.A > 0.0))
                return false;
            t = mid + fit.t * w0;
            st *= w0;
            return t >= first && t <= hi;
        };
        CBump shortFit = from, longFit = from;
        double tShort = 0.0, sShort = 0.0, tLong = 0.0, sLong = 0.0;
        ok = fitFrom(std::max(lo, mid - wave), shortFit, tShort, sShort);
        if (ok) {
            tau = tShort;
            sigma = sShort;
            if (fitFrom(std::max(lo, mid - 2 * width), longFit, tLong, sLong) && sLong < sShort &&
                std::abs(tLong - tShort) <= 2.0 * std::min(sShort, maxSigma)) {
                tau = tLong;
                sigma = sLong;
            }
        }
    }
    ok = ok && std::abs(tau - top) <= 0.5 * w0;
    if (ok)
        top = tau;
    return ok;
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
                                   int64_t end, int64_t nextBeat, const std::vector<double>* moreBeats) const
{
    CFPmaxFitResult r;
    // An average read back from a file may hold anything: no NaN or infinity
    // reaches the sorting and fitting below.
    if (dt <= 0 || v.size() < 3 || v.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 4) ||
        !AllFinite(v))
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
    // median absolute value; a smooth T wave adds next to nothing to them), of
    // disjoint triples of samples (independent), at most some 1500 of them:
    // plenty for the noise level, and little to sort.
    const int stride = 3 * ((hi - lo) / 4500 + 1);
    std::vector<double> d2;
    d2.reserve(static_cast<size_t>((hi - lo) / stride + 1));
    for (int i = lo + 1; i < hi; i += stride)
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
    // The smoothed signal changes little within a quarter of the smoothing
    // width: its median is taken from every such step.
    std::vector<double> levels;
    const int step = std::max(1, m / 4);
    levels.reserve(static_cast<size_t>((hi - lo) / step + 1));
    for (int i = lo; i <= hi; i += step)
        levels.push_back(s[static_cast<size_t>(i)]);
    const double baseline = Median(std::move(levels));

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

    // Of the candidates that pass, the one that stands out most is the T wave.
    const int64_t widthMin = m_settings.minWidth / dt;
    const int64_t widthMax = m_settings.maxWidth / dt;
    CCandidate chosen;
    int chosenWidth = 0;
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
        // Full width at half height. The wave must rise from below half its
        // height inside the window; on the far side the window's end (an
        // averaging window too short for the wave) may cut it off.
        const double half = 0.5 * std::abs(cand.height);
        int left = cand.index;
        while (left > lo && sign * (s[static_cast<size_t>(left)] - baseline) > half)
            --left;
        int right = cand.index;
        while (right < hi && sign * (s[static_cast<size_t>(right)] - baseline) > half)
            ++right;
        if (sign * (s[static_cast<size_t>(left)] - baseline) > half)
            continue;
        const int hwLeft = cand.index - left;
        int hwRight = right - cand.index;
        if (sign * (s[static_cast<size_t>(right)] - baseline) > half) {
            // The wave runs past the window's end: its top is placed only when
            // a quarter of its width beyond the top lies inside and the wave
            // clearly falls there (not a ripple of the noise on a rising wave
            // whose top lies beyond the window).
            if (2 * (hi - cand.index) < hwLeft)
                continue;
            double lowest = sign * (s[static_cast<size_t>(cand.index)] - baseline);
            for (int i = cand.index; i <= hi; ++i)
                lowest = std::min(lowest, sign * (s[static_cast<size_t>(i)] - baseline));
            const double fall = std::abs(cand.height) - lowest;
            if (fall < 0.1 * std::abs(cand.height) || fall < 3.0 * r.noise)
                continue;
            hwRight = hwLeft;
        }
        const int width = hwLeft + hwRight;
        if (width < widthMin || width > widthMax)
            continue;

        chosen = cand;
        chosenWidth = width;
        acceptedHeight = std::abs(cand.height);
        acceptedSnr = snr;
    }
    r.snr = chosen.index >= 0 ? acceptedSnr : r.snr;
    if (chosen.index < 0)
        return r;

    // The extremum: a bump on a straight baseline fitted to the signal (so
    // drift under the wave does not tilt it), from the smoothed peak. One the
    // fit cannot place to within maxSigma is not reported: no QT rather than
    // one that may be far off (nor the smaller wave of the other sign, which
    // may be the leading lobe of a biphasic T wave).
    double top = chosen.index;
    double sigmaTop = 0.0;
    const double maxSigma = static_cast<double>(m_settings.maxSigma) / static_cast<double>(dt);
    r.amplitude = chosen.height;
    r.width = static_cast<double>(static_cast<int64_t>(chosenWidth) * dt);
    // The baseline taken into the fit ends where something else begins: where
    // the smoothed signal leaves the baseline clearly more than the noise, by a
    // fifth of the wave's height on its side (a hump of wander) or a tenth on
    // the other (the leading lobe of a biphasic T wave, which would pull the
    // baseline's slope and with it the extremum).
    int margin = static_cast<int>(std::min<int64_t>(m_settings.fitMargin / dt, n));
    {
        const double sign = chosen.height > 0.0 ? 1.0 : -1.0;
        const double above = std::max(0.2 * std::abs(chosen.height), 3.0 * r.noise);
        const double below = std::max(0.1 * std::abs(chosen.height), 3.0 * r.noise);
        for (int side : {-1, 1})
            for (int k = chosenWidth + m; k < chosenWidth + margin; ++k) {
                const int i = chosen.index + side * k;
                if (i < lo || i > hi)
                    break;
                const double d = sign * (s[static_cast<size_t>(i)] - baseline);
                if (d > above || -d > below) {
                    margin = std::max(0, k - chosenWidth - m);
                    break;
                }
            }
    }
    // The average of one beat more over the samples that beat reaches (the
    // last, cut short by the recording's end) places the extremum more surely:
    // the fit takes it when the fit's whole range lies within.
    const std::vector<double>* fitted = &v;
    int fitHi = hi;
    if (moreBeats && moreBeats->size() <= v.size() && AllFinite(*moreBeats)) {
        const int last = static_cast<int>(moreBeats->size()) - 1;
        if (chosen.index + chosenWidth + std::max(margin, chosenWidth / 10) <= std::min(hi, last)) {
            fitted = moreBeats;
            fitHi = std::min(hi, last);
        }
    }
    if (!FitTop(*fitted, lo, fitHi, chosenWidth, margin, chosen.height, maxSigma, top, sigmaTop))
        return r;
    r.sigma = sigmaTop * static_cast<double>(dt);
    if (sigmaTop > maxSigma)
        return r;
    r.extremum.found = true;
    r.extremum.type = chosen.height > 0.0 ? 1 : 2;
    r.extremum.time = std::llround(top * static_cast<double>(dt)) - t0;
    return r;
}
