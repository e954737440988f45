/*
 * Turns the differences between consecutive detection times into period statistics, beat rate and
 * corrected QT. Fewer than two times give no periods and leave every field but qtUs at 0.
 */
#include "CRateEndpoints.h"

#include <cmath>

#include "CFPCalculator.h"

CRateEndpoints CRateEndpoints::Compute(const std::vector<int64_t>& detectionTimes, double qtUs)
{
    CRateEndpoints r;
    if (qtUs > 0.0)
        r.qtUs = qtUs;
    std::vector<double> periods;
    for (size_t i = 1; i < detectionTimes.size(); ++i)
        periods.push_back(static_cast<double>(detectionTimes[i] - detectionTimes[i - 1]));
    const CAve ave = CFPCalculator::PlainAverage(periods.data(), periods.size());
    r.intervals = ave.count;
    // The negated test also rejects a NaN mean.
    if (ave.count == 0 || !(ave.mean > 0.0))
        return r;
    r.meanPeriodUs = ave.mean;
    r.sdPeriodUs = ave.stdDev;
    r.cvPercent = 100.0 * ave.stdDev / ave.mean;
    // A mean of 800 000 us gives RR 0.8 s and 75 beats per minute; at RR 1 s both corrections
    // return QT unchanged.
    const double rrSeconds = ave.mean / 1e6;
    r.rateBpm = 60.0 / rrSeconds;
    if (qtUs > 0.0) {
        r.hasQT = true;
        r.qtcFridericiaUs = qtUs / std::cbrt(rrSeconds);
        r.qtcBazettUs = qtUs / std::sqrt(rrSeconds);
    }
    return r;
}
