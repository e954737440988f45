/*
 * Models the field potential of one well. Draw turns a random stream into control-dose parameters.
 * The constructor then builds one CDoseModel per dose through MakeDose. MakeDose applies the
 * compound's Hill effects, records the ground truth, samples one beat template and fixes the beat
 * times, noise key and sinusoid phases from streams keyed by seed, well ID and dose. Render then
 * sums the selected components for any block of samples, reading only this precomputed state.
 */
#include "CSynthWell.h"

#include "CSynthNoise.h"
#include "CSynthRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Topics of the random streams of a well.
enum : uint64_t { kTopicParams = 1, kTopicBeats = 2, kTopicPhases = 3, kTopicNoise = 4 };

// Final FPD bounds. If the cap below falls under kFpdMinUs, the minimum still wins.
constexpr double kFpdMinUs = 250e3;
constexpr double kFpdMaxUs = 700e3;
// Quiet time between the end of a T wave and the next Na spike.
constexpr double kMarginUs = 60e3;
// Biphasic T wave: the leading negative lobe, relative to the main lobe.
constexpr double kBiphasicLobeWidth = 0.5;
constexpr double kBiphasicLobeHeight = 0.4;

// A raised-cosine lobe of height 1 at x = 0 and half width w: smooth, with its only
// extremum at the centre and nothing outside |x| < w.
double Lobe(double x, double w)
{
    // Outside the half width the lobe is exactly zero, so a T wave adds nothing beyond its own
    // span.
    if (std::abs(x) >= w)
        return 0.0;
    return 0.5 * (1.0 + std::cos(std::numbers::pi * x / w));
}

} // namespace

CSynthWellParams CSynthWellParams::Draw(CSynthRandom& rng, const CSynthWellPlan& wellPlan,
                                        enSynthRhythm rhythm, const CSynthSettings& settings)
{
    CSynthWellParams p;
    p.wellID = wellPlan.wellID;
    p.label = wellPlan.label;
    p.rhythm = rhythm;
    // The stream is consumed in this fixed order. Inserting or moving a draw changes every value
    // drawn after it.
    p.beatPeriodUs = rng.Uniform(0.75e6, 2.1e6);
    p.jitterCV = rng.Uniform(0.015, 0.025);
    p.naAmplitudeV = rng.Uniform(0.3e-3, 1.5e-3);
    p.naFallTimeUs = rng.Uniform(300.0, 600.0);
    p.naRecoveryUs = rng.Uniform(800.0, 2500.0);
    // FPD follows the beat period roughly as Fridericia's cube root.
    const double fpdCorrected = rng.Uniform(320e3, 480e3);
    p.tHalfWidthFraction = rng.Uniform(0.12, 0.22);
    p.tAmplitudeV = rng.Uniform(20e-6, 80e-6);
    p.noiseRmsV = rng.Uniform(2e-6, 6e-6);
    p.sensitivity = rng.LogUniform(0.7, 1.4);
    for (Sine& s : p.wander) {
        s.amplitudeV = rng.Uniform(5e-6, 15e-6);
        s.frequencyHz = rng.Uniform(0.05, 0.4);
    }
    // Drawn even when hum is off, so the number of draws stays the same.
    const double humAmplitude = rng.Uniform(1e-6, 5e-6);
    const double shapeDraw = rng.Uniform();

    // Fixed noise and a wider T wave override what was drawn; the draws above are
    // still taken, so everything else stays as without these settings.
    if (settings.noiseRmsV >= 0.0)
        p.noiseRmsV = settings.noiseRmsV;
    p.tHalfWidthFraction *= settings.tWidthFactor;
    if (settings.humHz > 0.0) {
        p.hum[0] = {humAmplitude, settings.humHz};
        // Third harmonic at 0.3 of the amplitude. For example, 50 Hz mains adds 150 Hz.
        p.hum[1] = {0.3 * humAmplitude, 3.0 * settings.humHz};
    }
    switch (settings.tWave) {
    case enSynthTWave::Mixed:
        p.tWave = shapeDraw < 0.6    ? enSynthTWave::Positive
                  : shapeDraw < 0.85 ? enSynthTWave::Negative
                                     : enSynthTWave::Biphasic;
        break;
    default:
        p.tWave = settings.tWave;
        break;
    }

    // The shortest interval the model produces: the strongest period shortening times a jitter of
    // minus three CV, the clamp used for regular rhythm. With jitterCV 0.02 the jitter factor is
    // 0.94.
    const double shortestInterval =
        p.beatPeriodUs * (1.0 + CSynthCompound::kMinPeriodChange) * (1.0 - 3.0 * p.jitterCV);
    // The T wave ends at FPD * (1 + prolongation) * (1 + half-width fraction) after the Na peak.
    // Solving for FPD leaves kMarginUs before the next beat.
    const double fpdCap = (shortestInterval - kMarginUs) /
                          ((1.0 + CSynthCompound::kMaxFpdProlongation) * (1.0 + p.tHalfWidthFraction));
    // For example, fpdCorrected 400 ms and a 1.331 s period give cbrt 1.1, so fpd is 440 ms.
    const double fpd = fpdCorrected * std::cbrt(p.beatPeriodUs * 1e-6);
    p.fpdUs = std::max(kFpdMinUs, std::min({fpd, fpdCap, kFpdMaxUs}));
    return p;
}

CSynthWell::CSynthWell(const CSynthWellParams& params, const CSynthCompound& compound,
                       const CSynthSettings& settings)
    : m_params(params)
{
    // One model per entry of dosesPm, so the dose index is the recording index.
    m_doses.reserve(settings.dosesPm.size());
    for (size_t d = 0; d < settings.dosesPm.size(); ++d)
        m_doses.push_back(MakeDose(d, compound, settings));
}

CSynthWell::CDoseModel CSynthWell::MakeDose(size_t dose, const CSynthCompound& compound,
                                            const CSynthSettings& settings) const
{
    const CSynthWellParams& p = m_params;
    const int64_t tick = settings.tickUs;
    const uint64_t dosePm = settings.dosesPm[dose];
    // The curve is taken by value, so scaling its EC50 by the well's sensitivity leaves the
    // compound unchanged.
    auto effect = [&](CHillCurve curve) {
        curve.EC50 *= p.sensitivity;
        return curve.Effect(dosePm);
    };

    CDoseModel m;
    CSynthDoseTruth& t = m.truth;
    t.dosePm = dosePm;
    // A quiescent well still gets truth values but no beat times.
    t.beating = p.rhythm != enSynthRhythm::Quiescent;

    const double period = p.beatPeriodUs * (1.0 + effect(compound.beatPeriod));
    t.beatPeriodUs = std::llround(period);

    const double amplitude = p.naAmplitudeV * (1.0 - effect(compound.naAmplitude));
    const double fallUs = p.naFallTimeUs * (1.0 + effect(compound.naFallTime));
    // The fall runs from one sample to another, so the sampled fall is exactly linear.
    const int64_t fallTicks = std::max<int64_t>(1, std::llround(fallUs / static_cast<double>(tick)));
    t.naAmplitudeV = amplitude;
    t.naFallTimeUs = fallTicks * tick;
    // Volts times 1e6 is microvolts, so 1 mV over 500 us gives -2 uV/us.
    t.naSlope = -amplitude * 1e6 / static_cast<double>(t.naFallTimeUs);

    const double fpdFactor = 1.0 + effect(compound.fpd);
    t.fpdUs = std::llround(p.fpdUs * fpdFactor);
    // The T wave flattens and widens as repolarisation is prolonged.
    const double tSize = p.tAmplitudeV * std::pow(fpdFactor, -1.5);
    // Mixed was resolved in Draw, so only Positive, Negative, Biphasic or None arrive here;
    // Biphasic keeps a positive main lobe.
    t.tWaveExtremumV = p.tWave == enSynthTWave::None       ? 0.0
                       : p.tWave == enSynthTWave::Negative ? -tSize
                                                           : tSize;
    t.tHalfWidthUs = std::llround(p.tHalfWidthFraction * static_cast<double>(t.fpdUs));

    // One beat, from the top of the Na fall to the end of the T wave.
    const double w = static_cast<double>(t.tHalfWidthUs);
    const double w2 = kBiphasicLobeWidth * w;
    // Samples from the Na peak to the end of the T wave, plus two. For example, (400000 + 60000) /
    // 100 + 2 = 4602.
    const int64_t post = (t.fpdUs + t.tHalfWidthUs) / tick + 2;
    m.shapePre = fallTicks;
    // Index fallTicks is the Na peak (k = 0), so the template spans the fall plus post samples.
    m.shape.resize(static_cast<size_t>(fallTicks + post + 1));
    for (size_t j = 0; j < m.shape.size(); ++j) {
        const int64_t k = static_cast<int64_t>(j) - fallTicks;
        const double time = static_cast<double>(k * tick);
        double v;
        // Linear fall from 0 at the top (k = -fallTicks) to -amplitude at the peak (k = 0).
        if (k <= 0)
            v = -amplitude * static_cast<double>(k + fallTicks) / static_cast<double>(fallTicks);
        else if (time < 30.0 * p.naRecoveryUs)
            v = -amplitude * std::exp(-time / p.naRecoveryUs);
        else
            v = 0.0;
        // x is measured from the T extremum, so the main lobe is centred at fpd.
        const double x = time - static_cast<double>(t.fpdUs);
        v += t.tWaveExtremumV * Lobe(x, w);
        if (p.tWave == enSynthTWave::Biphasic)
            v -= kBiphasicLobeHeight * t.tWaveExtremumV * Lobe(x + w + w2, w2);
        m.shape[j] = v;
    }

    if (t.beating) {
        CSynthRandom rng =
            CSynthRandom::Stream(settings.seed, static_cast<uint64_t>(p.wellID), dose, kTopicBeats);
        const int64_t n = settings.SampleCount();
        // No interval is shorter than the end of the T wave plus the quiet margin, so beats never
        // overlap the previous T wave.
        const double shortest = static_cast<double>(t.fpdUs + t.tHalfWidthUs) + kMarginUs;
        // The first peak comes 20 ms to 20 ms plus one period in, offset by fallTicks, so a
        // template never starts before sample 0.
        int64_t b = fallTicks + std::llround(rng.Uniform(20e3, 20e3 + period) / static_cast<double>(tick));
        // Only peaks inside the recording are placed. A template running past the end is cut by
        // Render.
        while (b < n) {
            m.beatSamples.push_back(b);
            t.beatTimesUs.push_back(b * tick);
            double interval;
            if (p.rhythm == enSynthRhythm::Irregular) {
                interval = period * rng.Uniform(0.5, 1.5);
            } else {
                const double cv = p.jitterCV;
                interval = period * (1.0 + std::clamp(cv * rng.Normal(), -3.0 * cv, 3.0 * cv));
            }
            interval = std::max(interval, shortest);
            // Each step is at least one sample, so the loop ends.
            b += std::max<int64_t>(1, std::llround(interval / static_cast<double>(tick)));
        }
    }

    // XOR with kTopicNoise separates the noise key from keys built on the bare seed.
    m.noiseKey = CSynthRandom::Hash(
        CSynthRandom::Hash(settings.seed ^ kTopicNoise, static_cast<uint64_t>(p.wellID)), dose);
    CSynthRandom phases =
        CSynthRandom::Stream(settings.seed, static_cast<uint64_t>(p.wellID), dose, kTopicPhases);
    for (const auto& s : p.wander)
        m.wander.emplace_back(s.amplitudeV, s.frequencyHz, tick, phases.Uniform(0.0, 2.0 * std::numbers::pi));
    // A phase is drawn for each hum slot even when it is off, so later phase draws do not shift.
    for (const auto& s : p.hum) {
        const double phase = phases.Uniform(0.0, 2.0 * std::numbers::pi);
        if (s.amplitudeV > 0.0)
            m.hum.emplace_back(s.amplitudeV, s.frequencyHz, tick, phase);
    }
    return m;
}

void CSynthWell::Render(size_t dose, int64_t first, size_t count, double* volts, unsigned parts) const
{
    // at throws std::out_of_range for a dose index past the last one.
    const CDoseModel& m = m_doses.at(dose);
    // Components are added onto zero, so parts = 0 gives silence.
    std::fill(volts, volts + count, 0.0);
    const int64_t last = first + static_cast<int64_t>(count);
    if ((parts & Beats) != 0) {
        const int64_t size = static_cast<int64_t>(m.shape.size());
        // Beat b covers samples [b - shapePre, b - shapePre + size).
        auto it = std::lower_bound(m.beatSamples.begin(), m.beatSamples.end(), first + m.shapePre - size + 1);
        // Stops at the first template that starts at or after last.
        for (; it != m.beatSamples.end() && *it - m.shapePre < last; ++it) {
            const int64_t start = *it - m.shapePre;
            const int64_t lo = std::max(first, start);
            const int64_t hi = std::min(last, start + size);
            for (int64_t s = lo; s < hi; ++s)
                volts[s - first] += m.shape[static_cast<size_t>(s - start)];
        }
    }
    if ((parts & Wander) != 0)
        for (const CSynthSine& s : m.wander)
            s.Add(first, count, volts);
    if ((parts & Hum) != 0)
        for (const CSynthSine& s : m.hum)
            s.Add(first, count, volts);
    if ((parts & Noise) != 0)
        CSynthNoise::Add(m.noiseKey, first, count, m_params.noiseRmsV, volts);
}
