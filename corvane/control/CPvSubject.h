#pragma once

#include <mutex>
#include <typeinfo>
#include <vector>

class CNotifyEvent;
class CPvObserver;
class CPvProperty;

// The subject of the program's observer scheme. Observers are not owned.
//
// Thread safety: Attach and Detach run on the GUI thread; Notify runs there too
// when the controller has an event sink, else also on the playback and analysis
// threads. The observer list is guarded by a recursive mutex held during
// delivery, so an observer that detaches (is destroyed) never receives an event
// afterwards, and an observer may attach or detach from within OnNotify.
// Deliveries are one at a time: an observer must not block on another thread
// during OnNotify.
class CPvSubject
{
public:
    CPvSubject() = default;
    CPvSubject(const CPvSubject&) = delete;
    CPvSubject& operator=(const CPvSubject&) = delete;

    virtual void Attach(CPvObserver* observer);
    // Removes every occurrence of the observer.
    virtual void Detach(CPvObserver* observer);
    // Calls OnNotify of every attached observer in attachment order, synchronously.
    virtual void Notify(const CNotifyEvent& event);
    virtual void SetProperty(const CPvProperty& property) = 0;
    // The subject's record of that type, or null.
    virtual const CPvProperty* GetProperty(const std::type_info& type) = 0;

protected:
    ~CPvSubject() = default;

private:
    std::recursive_mutex m_Mutex;
    std::vector<CPvObserver*> m_Observers;
};
