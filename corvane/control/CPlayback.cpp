/*
 * Streams one well's raw data on a worker thread. Start launches Run, which walks the plan's
 * recordings segment by segment and raises one event per segment through the host. Stop requests
 * the token and joins. The StepPlayback state is updated through the host at each stage.
 */
#include "CPlayback.h"

#include "CExcPvReader.h"
#include "CIRawDataReader.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CWorkerHost.h"
#include "PvGlobal.h"

void CPlayback::Start(CPlaybackPlan plan)
{
    // Stop comes first, so that an old thread never reads from the shared reader beside the new
    // one.
    Stop();
    m_Host.SetStepState(StepPlayback, StateStart);
    m_Thread = std::jthread([this, plan = std::move(plan)](std::stop_token stop) { Run(stop, plan); });
}

void CPlayback::Stop()
{
    if (!m_Thread.joinable())
        return;
    m_Thread.request_stop();
    // The state shows the request; the thread itself stops on the token.
    if (m_Host.GetStepState(StepPlayback) == StateStart)
        m_Host.StoreStepState(StepPlayback, StateRunning);
    // Blocks until Run returns. Run checks the token only before each recording and each segment.
    m_Thread.join();
    // Stores only when Run left another state, such as StateReady after a stop.
    if (m_Host.GetStepState(StepPlayback) != StateEnabled)
        m_Host.StoreStepState(StepPlayback, StateEnabled);
}

void CPlayback::Run(std::stop_token stop, CPlaybackPlan plan)
{
    const int task = StringToTask(plan.TaskName);
    try {
        m_Reader.SelectWellID(plan.Well);
        for (int i = 0; i < plan.Recordings && !stop.stop_requested(); ++i) {
            // A recording the reader cannot reach is skipped, not treated as an error.
            if (!m_Reader.JumpToData(plan.TaskName, i))
                continue;
            int well = 0;
            int64_t from = 0;
            int64_t to = 0;
            unsigned int count = 0;
            const uint16_t* samples = nullptr;
            while (!stop.stop_requested() && m_Reader.ReadSegment(well, from, to, count, samples)) {
                auto event = std::make_shared<CEvtNewRawDataWell>();
                event->AssignSegment(samples, count, from, to);
                event->m_Task = task;
                event->m_Well = well;
                event->m_Recording = i;
                event->m_SampleInterval = plan.Tick;
                m_Host.Raise(std::move(event));
            }
        }
    } catch (const CExcPvReader& e) {
        auto message = std::make_shared<CEvtMessage>();
        message->m_Step = StepPlayback;
        message->m_Text = e.GetMsg();
        m_Host.Raise(std::move(message));
    }
    // A stopped run stores StateReady instead of the end-of-data pair, and Stop then stores
    // StateEnabled.
    if (stop.stop_requested()) {
        m_Host.StoreStepState(StepPlayback, StateReady);
        return;
    }
    m_Host.SetStepState(StepPlayback, StateRecording);
    m_Host.SetStepState(StepPlayback, StateEnabled);
}
