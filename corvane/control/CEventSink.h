#pragma once

#include <memory>

class CNotifyEvent;

// Where the controller raises its events. An event is a self-contained value: it
// owns its samples and averages and states their counts, so a receiver may keep it
// after the sender has moved on. Receivers share it read-only.
//
// Raise is called on the thread that produced the event (the GUI thread, the
// playback or the analysis thread), never with the controller's lock held, and in
// the order the events happened on that thread. The batch front end and the tests
// deliver inline; the program's Qt layer queues each event to the GUI thread.
class CEventSink
{
public:
    virtual ~CEventSink() = default;
    virtual void Raise(std::shared_ptr<const CNotifyEvent> event) = 0;
};
