/*
 * Gathers each well's averaged field potential per dose from the Series task results. The well IDs
 * of all recordings are merged in first-seen order. Each well then gets one dose text and one
 * average slot per recording, and wells without any average are dropped.
 */
#include "CWellAverages.h"

#include <algorithm>

#include "CEndpointTable.h"
#include "CResults.h"

std::vector<CWellAverages> CWellAverages::Collect(const CResults& results)
{
    std::vector<CWellAverages> wells;
    const int recordings = results.GetRecordingCount(TaskSeries);
    std::vector<int> ids;
    for (int r = 0; r < recordings; ++r)
        for (int id : results.GetWellIDs(TaskSeries, r))
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
    for (int id : ids) {
        CWellAverages well;
        bool any = false;
        for (int r = 0; r < recordings; ++r) {
            const CResultsRecording* recording = results.GetRecording(TaskSeries, r);
            // Every recording gets a slot even without an average, so Doses and Volts stay aligned
            // by recording index. A recording that cannot be found reads as dose 0.
            well.Doses.push_back(CEndpointTable::DoseText(recording ? recording->Dose : 0));
            well.Volts.emplace_back();
            const CResultsWell* w = results.GetWellResults(TaskSeries, r, id);
            if (!w || !w->AverageExist())
                continue;
            // The label, tick and window come from the first recording with an average; later
            // recordings' values are not read.
            if (!any) {
                well.Well = w->WellLabel;
                well.Tick = w->AverageTick;
                well.PreFPfastTime = w->AveragePreFPfastTime;
                any = true;
            }
            well.Volts.back() = w->Average;
        }
        if (any)
            wells.push_back(std::move(well));
    }
    return wells;
}
