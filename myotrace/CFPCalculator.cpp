#include "CFPCalculator.h"

#include "CSlidingFit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#ifndef __SSE2__
// a where pick holds, else b, by masking the bits: the compiler would turn a
// plain choice between doubles back into a jump, which a noisy sign makes the
// processor guess wrong half of the time.
double Select(bool pick, double a, double b)
{
    const uint64_t mask = uint64_t{0} - static_cast<uint64_t>(pick);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & mask) | (std::bit_cast<uint64_t>(b) & ~mask));
}
#endif

// Type of the extremum between two runs: 1 when the signal rises then falls
// (positive peak), 2 when it falls then rises (negative peak), else 0.
int PeakType(const CFPRun& first, const CFPRun& second)
{
    if (first.sum > 0 && second.sum < 0)
        return 1;
    if (first.sum < 0 && second.sum > 0)
        return 2;
    return 0;
}

} // namespace

namespace {

// Plain mean and standard deviation of the values for which keep(value) holds,
// summed in their order.
template <class T, class Keep> CAve PlainAverageOf(const T* values, size_t n, Keep keep)
{
    CAve ave;
    size_t count = 0;
    double sum = 0.0;
    double only = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const auto value = static_cast<double>(values[i]);
        if (!keep(value))
            continue;
        sum += value;
        only = value;
        ++count;
    }
    if (count == 0)
        return ave;
    if (count == 1) {
        ave.mean = only;
        ave.count = 1;
        return ave;
    }
    const auto dn = static_cast<double>(count);
    ave.mean = sum / dn;
    double ep = 0.0;
    double ss = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const auto value = static_cast<double>(values[i]);
        if (!keep(value))
            continue;
        const double d = value - ave.mean;
        ep += d;
        ss += d * d;
    }
    const double variance = (ss - ep * ep / dn) / (dn - 1.0);
    if (variance >= 0.0)
        ave.stdDev = std::sqrt(variance);
    ave.count = static_cast<int>(count);
    return ave;
}

template <class T> CAve ClippedAverageOf(const T* values, size_t n, int clipFactor)
{
    const CAve all = PlainAverageOf(values, n, [](double) { return true; });
    if (clipFactor <= 0)
        return all;
    const double lower = all.mean - clipFactor * all.stdDev;
    const double upper = all.mean + clipFactor * all.stdDev;
    return PlainAverageOf(values, n, [lower, upper](double value) { return value > lower && value < upper; });
}

} // namespace

CAve CFPCalculator::PlainAverage(const double* values, size_t n)
{
    return PlainAverageOf(values, n, [](double) { return true; });
}

CAve CFPCalculator::ClippedAverage(const double* values, size_t n, int clipFactor)
{
    return ClippedAverageOf(values, n, clipFactor);
}

CAve CFPCalculator::ClippedAverage(const uint16_t* values, size_t n, int clipFactor)
{
    return ClippedAverageOf(values, n, clipFactor);
}

CAve CFPCalculator::Average(const std::vector<double>& values, int clipFactor) const
{
    return ClippedAverageOf(values.data(), values.size(), clipFactor);
}

std::vector<double> CFPCalculator::Normalize(double reference, const std::vector<double>& values) const
{
    std::vector<double> result;
    result.reserve(values.size());
    for (double value : values)
        result.push_back(value / reference * 100.0);
    return result;
}

void CFPCalculator::LineFit(const std::vector<double>& x, const std::vector<double>& y, double& slope,
                            double& intercept)
{
    slope = 0.0;
    intercept = 0.0;
    const size_t n = x.size();
    if (n < 2 || y.size() != n)
        return;
    double sumX = 0.0;
    double sumY = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const double count = static_cast<double>(n);
    const double xm = sumX / count;
    double st2 = 0.0;
    for (size_t i = 0; i < n; ++i)
        st2 += (x[i] - xm) * (x[i] - xm);
    if (st2 == 0.0)
        return;
    double sxy = 0.0;
    for (size_t i = 0; i < n; ++i)
        sxy += (x[i] - xm) * y[i];
    slope = sxy / st2;
    intercept = (sumY - sumX * slope) / count;
}

namespace {

// The sliding line fit of the n values at padded + halfWidth (halfWidth > 0),
// into d. padded holds halfWidth copies of the first value before them and of
// the last after them: the values a clamped index reads, so every point is
// fitted side by side.
//
// The x values are the same for every point, so the parts of the line fit
// that depend on x alone are computed once, with the very operations of
// LineFit; each slope is then LineFit's sum over (x - xm) * y, term by term in
// the same order, and so the same to the last bit.
void SlidingSlopes(const double* padded, size_t n, int64_t dt, int halfWidth, double* d)
{
    const size_t points = 2 * static_cast<size_t>(halfWidth) + 1;
    std::vector<double> weights(points);
    double sumX = 0.0;
    for (size_t j = 0; j < points; ++j) {
        weights[j] = static_cast<double>(static_cast<int64_t>(j) * dt);
        sumX += weights[j];
    }
    const double xm = sumX / static_cast<double>(points);
    double st2 = 0.0;
    for (size_t j = 0; j < points; ++j) {
        weights[j] -= xm;
        st2 += weights[j] * weights[j];
    }
    if (st2 == 0.0) {
        std::fill_n(d, n, 0.0);
        return;
    }
    CSlidingFit::Slopes(padded, weights.data(), points, st2, d, n);
}

// n values of v from first, each times scale, with halfWidth copies of the
// first and of the last before and after them (see SlidingSlopes).
// Every element is written: the array is not cleared first.
std::unique_ptr<double[]> Padded(const double* v, size_t n, int halfWidth, double scale)
{
    const auto pad = static_cast<size_t>(halfWidth);
    std::unique_ptr<double[]> padded(new double[n + 2 * pad]);
    for (size_t i = 0; i < n; ++i)
        padded[pad + i] = v[i] * scale;
    std::fill_n(padded.get(), pad, padded[pad]);
    std::fill_n(padded.get() + pad + n, pad, padded[pad + n - 1]);
    return padded;
}

#if defined(__x86_64__)
// RunsOf's search for where runs begin, eight values at a time: their signs
// as the bits of a mask, compared with the bits of the values before them.
// Goes on from value 1 with count starts found, the first value falling when
// fall is set; returns where it stopped. Writes up to 7 entries past the
// last start found.
__attribute__((target("avx512f"))) size_t RunStarts8(const double* derivative, size_t n, size_t* starts,
                                                     size_t& count, bool& fall)
{
    const __m512d zero = _mm512_setzero_pd();
    unsigned before = fall ? 1u : 0u;
    size_t k = 1;
    __m512i index = _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(1));
    for (; k + 8 <= n; k += 8) {
        const unsigned falls = _mm512_cmp_pd_mask(_mm512_loadu_pd(derivative + k), zero, _CMP_LT_OQ);
        const auto changes = static_cast<__mmask8>(falls ^ (falls << 1 | before));
        before = falls >> 7;
        // The indexes where runs begin, packed to the front and stored
        // whole: no branch on the signs, which change at random in noise.
        _mm512_storeu_si512(starts + count, _mm512_maskz_compress_epi64(changes, index));
        count += static_cast<size_t>(std::popcount(static_cast<unsigned>(changes)));
        index = _mm512_add_epi64(index, _mm512_set1_epi64(8));
    }
    fall = before != 0;
    return k;
}
#endif

// The monotone runs of n derivative values, the time of value j given by
// timeOf(j); see MonotoneRuns. First the runs' bounds are found; then their
// sums, each a chain of additions in the run's order, each waiting for the one
// before: the runs are taken in four groups of about equal length, summed side
// by side, so that the four chains overlap. Nothing in the summing loops calls
// a function, so that the sums stay in registers.
template <class TimeOf> std::vector<CFPRun> RunsOf(const double* derivative, size_t n, TimeOf timeOf)
{
    if (n == 0)
        return {};
    // Where each run begins, and n after the last (room for RunStarts8's
    // extra entries). Each index is written and kept when a run begins
    // there: no branch on the sign.
    std::unique_ptr<size_t[]> starts(new size_t[n + 8]);
    starts[0] = 0;
    size_t count = 1;
    bool fall = derivative[0] < 0;
    size_t k = 1;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx512f");
    if (wide)
        k = RunStarts8(derivative, n, starts.get(), count, fall);
#endif
    for (; k < n; ++k) {
        const bool falls = derivative[k] < 0;
        starts[count] = k;
        count += falls != fall ? 1 : 0;
        fall = falls;
    }
    starts[count] = n;
    std::vector<CFPRun> runs(count);
    for (size_t r = 0; r < count; ++r) {
        runs[r].firstTime = timeOf(starts[r]);
        runs[r].lastTime = timeOf(starts[r + 1] - 1);
    }

    // Group g holds the runs from first[g] to first[g + 1] - 1.
    constexpr size_t kGroups = 4;
    size_t first[kGroups + 1];
    for (size_t g = 0; g < kGroups; ++g)
        first[g] = static_cast<size_t>(std::lower_bound(starts.get(), starts.get() + count, n * g / kGroups) -
                                       starts.get());
    first[kGroups] = count;
    // A group's sum so far, its next value, the run it is in and where the
    // next run begins; each sum begins with the first value of its run.
    struct CGroup
    {
        double sum;
        size_t k;
        size_t end;
        size_t run;
        size_t next;
        bool any;
    };
    const auto begin = [&](size_t g) {
        const size_t run = first[g];
        if (run == first[g + 1])
            return CGroup{0.0, 0, 0, run, 0, false};
        return CGroup{
            derivative[starts[run]], starts[run] + 1, starts[first[g + 1]], run, starts[run + 1], true};
    };
    const auto step = [&](CGroup& group) {
        const double value = derivative[group.k];
        if (group.k == group.next) {
            runs[group.run].sum = group.sum;
            ++group.run;
            group.next = starts[group.run + 1];
            group.sum = value;
        } else {
            group.sum += value;
        }
        ++group.k;
    };
    CGroup a = begin(0);
    CGroup b = begin(1);
    CGroup c = begin(2);
    CGroup d = begin(3);
    const size_t together = std::min({a.end - a.k, b.end - b.k, c.end - c.k, d.end - d.k});
    for (size_t i = 0; i < together; ++i) {
        step(a);
        step(b);
        step(c);
        step(d);
    }
    for (CGroup* group : {&a, &b, &c, &d}) {
        while (group->k < group->end)
            step(*group);
        if (group->any)
            runs[group->run].sum = group->sum;
    }
    return runs;
}

} // namespace

std::vector<double> CFPCalculator::Derivative(const std::vector<double>& v, int64_t dt, int halfWidth)
{
    const size_t n = v.size();
    std::vector<double> d(n, 0.0);
    if (n == 0 || halfWidth < 0)
        return d;
    if (halfWidth == 0) {
        for (size_t i = 0; i + 1 < n; ++i)
            d[i] = v[i + 1] - v[i];
        return d;
    }
    SlidingSlopes(Padded(v.data(), n, halfWidth, 1.0).get(), n, dt, halfWidth, d.data());
    return d;
}

CFPmax CFPCalculator::FPmax(const std::vector<double>& v, int64_t dt, int64_t t0, int64_t begin,
                            int64_t end) const
{
    constexpr int kHalfWidth = 50;
    if (dt > 0) {
        // Times grow with the index: the samples searched are one stretch,
        // and their times need not be stored. Its first index (at or after
        // begin) and the index after it (the first after end) are guessed by
        // a division and moved to the exact index by the comparisons that a
        // scan from index 0 makes.
        const auto timeOf = [&](size_t i) { return static_cast<int64_t>(i) * dt - t0; };
        const auto guess = [&](int64_t time) {
            const double index =
                (static_cast<double>(time) + static_cast<double>(t0)) / static_cast<double>(dt);
            return static_cast<size_t>(std::clamp(index, 0.0, static_cast<double>(v.size())));
        };
        size_t first = guess(begin);
        while (first > 0 && timeOf(first - 1) >= begin)
            --first;
        while (first < v.size() && timeOf(first) < begin)
            ++first;
        size_t stop = std::max(first, guess(end));
        while (stop > first && timeOf(stop - 1) > end)
            --stop;
        while (stop < v.size() && timeOf(stop) <= end)
            ++stop;
        const size_t n = stop - first;
        if (n == 0)
            return {};
        // In microvolts, as the runs' sums are compared.
        // Written whole by SlidingSlopes: not cleared first.
        std::unique_ptr<double[]> d(new double[n]);
        SlidingSlopes(Padded(v.data() + first, n, kHalfWidth, 1000000.0).get(), n, dt, kHalfWidth, d.get());
        const auto firstTime = static_cast<int64_t>(first) * dt - t0;
        return ChooseExtremum(OutstandingRuns(
            RunsOf(d.get(), n, [=](size_t j) { return firstTime + static_cast<int64_t>(j) * dt; })));
    }
    std::vector<double> values;
    std::vector<int64_t> times;
    for (size_t i = 0; i < v.size(); ++i) {
        const int64_t t = static_cast<int64_t>(i) * dt - t0;
        if (t >= begin && t <= end) {
            values.push_back(v[i] * 1000000.0);
            times.push_back(t);
        }
    }
    if (values.empty())
        return {};
    return ChooseExtremum(OutstandingRuns(MonotoneRuns(Derivative(values, dt, kHalfWidth), times)));
}

std::vector<CFPRun> CFPCalculator::MonotoneRuns(const std::vector<double>& derivative,
                                                const std::vector<int64_t>& times)
{
    return RunsOf(derivative.data(), std::min(derivative.size(), times.size()),
                  [&times](size_t j) { return times[j]; });
}

std::vector<CFPRun> CFPCalculator::OutstandingRuns(const std::vector<CFPRun>& runs)
{
    std::vector<double> sums;
    sums.reserve(runs.size());
    for (const CFPRun& run : runs)
        sums.push_back(run.sum);
    const CAve ave = PlainAverage(sums.data(), sums.size());
    std::vector<CFPRun> kept;
    for (const CFPRun& run : runs) {
        if (std::fabs(run.sum - ave.mean) > std::fabs(2.0 * ave.stdDev))
            kept.push_back(run);
    }
    return kept;
}

CFPmax CFPCalculator::ChooseExtremum(const std::vector<CFPRun>& kept)
{
    CFPmax result;
    if (kept.size() == 2) {
        const int type = PeakType(kept[0], kept[1]);
        if (kept[1].firstTime - kept[0].lastTime < 10000 && type != 0) {
            result.found = true;
            result.type = type;
            result.time = kept[1].firstTime;
        }
    } else if (kept.size() >= 3 && kept.size() <= 5) {
        size_t biggest = 0;
        for (size_t i = 1; i < kept.size(); ++i) {
            if (std::fabs(kept[i].sum) > std::fabs(kept[biggest].sum))
                biggest = i;
        }
        for (size_t i = 1; i < kept.size(); ++i) {
            if (i - 1 != biggest && i != biggest)
                continue;
            const int type = PeakType(kept[i - 1], kept[i]);
            if (kept[i].firstTime - kept[i - 1].lastTime < 20000 && type != 0) {
                result.found = true;
                result.type = type;
                result.time = kept[i].firstTime;
            }
        }
    }
    return result;
}

namespace {

#if defined(__x86_64__)
// FPfast's search for the deepest falling run with eight parts side by side in
// the lanes of a vector register (see FPfast): the differences are split into
// eight parts where no run goes on across a split (after a difference not
// below 0), each lane scans its part, its sum going on or restarting by
// masking; no branch at all. A lane keeps its deepest run and where it ended;
// the deepest of all counts, of equal ones the first. Returns whether a run
// below 0 was found, and its end in bottom.
__attribute__((target("avx512f"))) bool DeepestFall8(const double* v, size_t n, size_t& bottom)
{
    std::unique_ptr<double[]> differences(new double[n]);
    for (size_t i = 0; i + 1 < n; ++i)
        differences[i] = v[i + 1] - v[i];
    differences[n - 1] = 0.0;
    alignas(64) int64_t first[8];
    alignas(64) int64_t length[8];
    size_t split = 0;
    for (size_t lane = 0; lane < 8; ++lane) {
        size_t next = n;
        if (lane < 7) {
            next = std::max(split, n * (lane + 1) / 8);
            while (next > 0 && next < n && differences[next - 1] < 0)
                ++next;
        }
        first[lane] = static_cast<int64_t>(split);
        length[lane] = static_cast<int64_t>(next - split);
        split = next;
    }
    const int64_t longest = *std::max_element(length, length + 8);
    const __m512d zero = _mm512_setzero_pd();
    const __m512i lengths = _mm512_load_si512(length);
    __m512i index = _mm512_load_si512(first);
    __m512i ends = _mm512_setzero_si512();
    __m512d best = zero;
    __m512d sum = zero;
    for (int64_t i = 0; i < longest; ++i) {
        // A lane past its part reads 0, which changes nothing: its last
        // difference was not below 0, so its sum is 0 again.
        const __mmask8 inside = _mm512_cmpgt_epi64_mask(lengths, _mm512_set1_epi64(i));
        const __m512d d = _mm512_mask_i64gather_pd(zero, inside, index, differences.get(), 8);
        const __mmask8 falls = _mm512_cmp_pd_mask(d, zero, _CMP_LT_OQ);
        const __mmask8 deeper = static_cast<__mmask8>(~falls & _mm512_cmp_pd_mask(sum, best, _CMP_LT_OQ));
        best = _mm512_mask_mov_pd(best, deeper, sum);
        ends = _mm512_mask_mov_epi64(ends, deeper, index);
        sum = _mm512_maskz_add_pd(falls, sum, d);
        index = _mm512_add_epi64(index, _mm512_set1_epi64(1));
    }
    alignas(64) double bests[8];
    alignas(64) int64_t bottoms[8];
    _mm512_store_pd(bests, best);
    _mm512_store_si512(bottoms, ends);
    size_t pick = 0;
    for (size_t lane = 1; lane < 8; ++lane) {
        if (bests[lane] < bests[pick])
            pick = lane;
    }
    if (!(bests[pick] < 0))
        return false;
    bottom = static_cast<size_t>(bottoms[pick]);
    return true;
}
#endif

} // namespace

CFPfast CFPCalculator::FPfast(const std::vector<double>& v, int64_t dt, int64_t t0,
                              enFPfastSlopeRange range) const
{
    CFPfast result;
    if (v.empty())
        return result;

    // The deepest falling run of the first differences (the last one 0); its
    // bottom is the first sample after it: the first i at which a run ends
    // whose sum lies below 0 and below every sum of a run ended before.
    const size_t n = v.size();
    const auto difference = [&](size_t i) { return i + 1 < n ? v[i + 1] - v[i] : 0.0; };
    size_t bottom = 0;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx512f");
    if (wide && n >= 64) {
        if (DeepestFall8(v.data(), n, bottom)) {
            result.minAmp = v[bottom];
            result.minTime = static_cast<int64_t>(bottom) * dt - t0;
        }
    } else
#endif
    {
#ifdef __SSE2__
        // A run's sum is a chain of additions, each waiting for the one before,
        // and the differences of a noisy signal change sign at random. So the
        // values are split into two halves where no run goes on across the split
        // (a difference not below 0 before it), and the halves are scanned side
        // by side in the two lanes of vector registers: sums that go on or
        // restart by masking, and one branch, whether a deeper run ends here. The
        // second half's deepest run counts only if it lies below the first's.
        size_t split = n / 2;
        while (split > 0 && split < n && difference(split - 1) < 0)
            ++split;
        const size_t together = std::min(split, n - split);
        const __m128d zero = _mm_setzero_pd();
        __m128d best = zero;
        __m128d sum = zero;
        size_t bottoms[2] = {0, 0};
        const auto step = [&](size_t i, __m128d d, int lanes) {
            const __m128d falls = _mm_cmplt_pd(d, zero);
            const int deeper = _mm_movemask_pd(_mm_andnot_pd(falls, _mm_cmplt_pd(sum, best))) & lanes;
            if (deeper != 0) {
                const __m128d mask = _mm_castsi128_pd(_mm_set_epi64x(-(deeper >> 1), -(deeper & 1)));
                best = _mm_or_pd(_mm_and_pd(mask, sum), _mm_andnot_pd(mask, best));
                if ((deeper & 1) != 0)
                    bottoms[0] = i;
                if ((deeper & 2) != 0)
                    bottoms[1] = split + i;
            }
            sum = _mm_and_pd(falls, _mm_add_pd(sum, d));
        };
        for (size_t i = 0; i < together; ++i)
            step(i, _mm_set_pd(difference(split + i), difference(i)), 3);
        // The longer half goes on alone in its lane; the other lane's values
        // are 0 and change nothing.
        for (size_t i = together; i < split; ++i)
            step(i, _mm_set_pd(0.0, difference(i)), 1);
        for (size_t i = together; i < n - split; ++i)
            step(i, _mm_set_pd(difference(split + i), 0.0), 2);
        alignas(16) double bests[2];
        _mm_store_pd(bests, best);
        const bool second = bests[1] < bests[0];
        if (second || bests[0] < 0) {
            bottom = bottoms[second ? 1 : 0];
            result.minAmp = v[bottom];
            result.minTime = static_cast<int64_t>(bottom) * dt - t0;
        }
#else
        double best = 0.0;
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double d = difference(i);
            const bool falls = d < 0;
            if ((static_cast<int>(!falls) & static_cast<int>(sum < best)) != 0) {
                best = sum;
                bottom = i;
                result.minAmp = v[i];
                result.minTime = static_cast<int64_t>(i) * dt - t0;
            }
            sum = Select(falls, sum + d, 0.0);
        }
#endif
    }

    // The top: walk back up the fall (never to index 0).
    size_t top = 0;
    double value = v[bottom];
    for (size_t k = bottom; k > 1 && v[k - 1] > value; --k) {
        value = v[k - 1];
        top = k - 1;
    }
    result.maxAmp = v[top];
    result.maxTime = static_cast<int64_t>(top) * dt - t0;

    double fraction = 0.0;
    if (range == SlopeRange10to90)
        fraction = 0.1;
    else if (range == SlopeRange30to70)
        fraction = 0.3;
    const double delta = fraction * (result.maxAmp - result.minAmp);

    size_t a = top;
    while (a < bottom && v[a] > result.maxAmp - delta)
        ++a;
    size_t b = bottom;
    while (b > a && v[b] < result.minAmp + delta)
        --b;

    std::vector<double> x;
    std::vector<double> y;
    for (size_t k = a; k <= b; ++k) {
        x.push_back(static_cast<double>(static_cast<int64_t>(k) * dt - t0));
        y.push_back(v[k] * 1000000.0);
    }
    LineFit(x, y, result.slope, result.intercept);
    result.slopeX0 = x.front();
    result.slopeY0 = result.slope * result.slopeX0 + result.intercept;
    result.slopeX1 = x.back();
    result.slopeY1 = result.slope * result.slopeX1 + result.intercept;
    result.detected = true;
    return result;
}
