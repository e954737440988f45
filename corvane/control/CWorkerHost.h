#pragma once

#include <memory>

class CNotifyEvent;

// What a worker of the controller (playback, analysis) may do to it: raise
// events and move the states of its steps. Callable on any thread, never with a
// lock of the controller held by the caller.
class CWorkerHost
{
public:
    virtual void Raise(std::shared_ptr<const CNotifyEvent> event) = 0;
    // Stores the state and announces it with CEvtTaskSwitch.
    virtual void SetStepState(int step, int state) = 0;
    // Stores the state only.
    virtual void StoreStepState(int step, int state) = 0;
    virtual int GetStepState(int step) const = 0;

protected:
    ~CWorkerHost() = default;
};
