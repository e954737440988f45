/*
 * Builds a plate's model. The compound is drawn from a random stream keyed by the seed and the
 * compound index. Each well is drawn from its own stream keyed by the seed and its well ID, given
 * a rhythm by its position in the list, and built with the compound and the settings.
 */
#include "CSynthPlate.h"

#include "CSynthRandom.h"

namespace {
enum : uint64_t { kTopicCompound = 0xC0, kTopicWell = 1 };
}

CSynthPlate::CSynthPlate(const CSynthSettings& settings, const std::vector<CSynthWellPlan>& wells)
    : m_settings(settings)
{
    CSynthRandom compoundRng =
        CSynthRandom::Stream(settings.seed, kTopicCompound, static_cast<uint64_t>(settings.compoundIndex));
    m_compound = CSynthCompound::Draw(compoundRng);

    const int n = static_cast<int>(wells.size());
    // Rhythms are assigned from the end of the list. n = 12 with 2 quiescent and 3 irregular gives
    // quiescentFrom 10 and irregularFrom 7, so wells 0 to 6 are regular, 7 to 9 irregular and 10
    // to 11 quiescent. With both counts zero, every well is regular.
    const int quiescentFrom = n - settings.quiescentWells;
    const int irregularFrom = quiescentFrom - settings.irregularWells;
    // Reserved so the emplace_back calls do not reallocate.
    m_wells.reserve(wells.size());
    for (int i = 0; i < n; ++i) {
        const enSynthRhythm rhythm = i >= quiescentFrom   ? enSynthRhythm::Quiescent
                                     : i >= irregularFrom ? enSynthRhythm::Irregular
                                                          : enSynthRhythm::Regular;
        // The well's own stream, keyed by its ID: a well keeps its values whatever
        // other wells the plate holds.
        CSynthRandom rng =
            CSynthRandom::Stream(settings.seed, kTopicWell, static_cast<uint64_t>(wells[i].wellID));
        const CSynthWellParams params = CSynthWellParams::Draw(rng, wells[i], rhythm, settings);
        m_wells.emplace_back(params, m_compound, settings);
    }
}
