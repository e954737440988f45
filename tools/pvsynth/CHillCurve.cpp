/*
 * Computes the Hill fraction as r / (1 + r) with r = (dose / EC50)^Hill, returning 0 directly for
 * dose 0.
 */
#include "CHillCurve.h"

#include <cmath>

double CHillCurve::Fraction(uint64_t dosePm) const
{
    if (dosePm == 0)
        return 0.0;
    const double r = std::pow(static_cast<double>(dosePm) / EC50, Hill);
    return r / (1.0 + r);
}
