/*
 * Tests the observer model, where a CPvSubject notifies its attached CPvObserver objects, and the
 * per-step states kept by CPropAnalyzerControl. TestSubject stubs the property hooks so a plain
 * subject can be created. Recorder writes each CEvtTaskSwitch step as name:step into a log shared
 * by all recorders, so delivery order shows in one vector. The tests cover attachment order,
 * detaching when an observer is destroyed, late binding and removing duplicate attachments. The
 * control tests cover the initial step states, which keys accept a state, and copying.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CPvObserver.h"
#include "CPvSubject.h"

namespace {

// Property access is stubbed; these tests only use attaching, detaching and notifying.
class TestSubject : public CPvSubject
{
public:
    void SetProperty(const CPvProperty&) override {}
    const CPvProperty* GetProperty(const std::type_info&) override { return nullptr; }
};

class Recorder : public CPvObserver
{
public:
    Recorder(std::vector<std::string>& log, std::string name, CPvSubject* subject = nullptr)
        : CPvObserver(subject), m_Log(log), m_Name(std::move(name))
    {
    }
    void OnNotify(const CNotifyEvent& event) override
    {
        // Other event types are ignored, so only task switches reach the log.
        if (const auto* sw = dynamic_cast<const CEvtTaskSwitch*>(&event))
            m_Log.push_back(m_Name + ":" + std::to_string(sw->m_Step));
    }

private:
    // Refers to a vector owned by the test, so the recorder must not outlive that vector.
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

CEvtTaskSwitch Switch(int step)
{
    CEvtTaskSwitch e;
    e.m_Step = step;
    return e;
}

} // namespace

TEST(EventModel, NotifiesInAttachmentOrderAndStopsAfterDestruction)
{
    TestSubject subject;
    std::vector<std::string> log;
    Recorder first(log, "a", &subject);
    {
        Recorder second(log, "b", &subject);
        subject.Notify(Switch(4));
    }
    // second was destroyed at the closing brace and detached itself, so only a receives step 5.
    subject.Notify(Switch(5));
    EXPECT_EQ(log, (std::vector<std::string>{"a:4", "b:4", "a:5"}));
}

TEST(EventModel, UnboundObserverGetsNothingUntilBound)
{
    TestSubject subject;
    std::vector<std::string> log;
    Recorder late(log, "x");
    subject.Notify(Switch(3));
    EXPECT_TRUE(log.empty());
    late.Bind(&subject);
    EXPECT_EQ(late.GetSubject(), &subject);
    subject.Notify(Switch(6));
    EXPECT_EQ(log, (std::vector<std::string>{"x:6"}));
}

TEST(EventModel, DetachRemovesEveryOccurrence)
{
    TestSubject subject;
    std::vector<std::string> log;
    Recorder r(log, "r", &subject);
    // r is now attached twice, once by its constructor and once here, so one Notify logs two
    // entries. A single Detach then silences both.
    subject.Attach(&r);
    subject.Notify(Switch(1));
    EXPECT_EQ(log.size(), 2u);
    subject.Detach(&r);
    subject.Notify(Switch(2));
    EXPECT_EQ(log.size(), 2u);
}

TEST(AnalyzerControl, StartsWithTheInitialStepStates)
{
    CPropAnalyzerControl control;
    EXPECT_EQ(control.m_CurrentTask, "Series");
    EXPECT_EQ(control.m_SelectedWell, -1);
    EXPECT_EQ(control.m_CurrentStep, 9);
    EXPECT_EQ(control.GetStepState(StepOpenFile), 0);
    EXPECT_EQ(control.GetStepState(StepPlayback), 1);
    EXPECT_EQ(control.GetStepState(7), 0);
    EXPECT_EQ(control.GetStepState(StepReport), 0);
}

TEST(AnalyzerControl, StepStatesOnlyForKnownSteps)
{
    CPropAnalyzerControl control;
    // Keys 1 and 2 are not step keys, so these calls change nothing: GetStepState(1) still returns
    // 7, not 3, and the current step stays 9.
    control.SetStepState(1, 3);
    control.SetStepState(2, 3);
    EXPECT_EQ(control.m_CurrentStep, 9);
    EXPECT_EQ(control.GetStepState(1), 7);
    EXPECT_EQ(control.GetRunningStep(), 9);

    control.SetStepState(StepDetect, 3);
    control.SetStepState(StepAverage, 3);
    EXPECT_EQ(control.m_CurrentStep, StepAverage);
    EXPECT_EQ(control.GetRunningStep(), StepAverage); // the lowest running key wins

    // The copy keeps both the step states and the current step.
    CPropAnalyzerControl copy = control;
    EXPECT_EQ(copy.GetStepState(StepDetect), 3);
    EXPECT_EQ(copy.m_CurrentStep, StepAverage);
}
