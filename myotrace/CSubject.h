#pragma once

#include <vector>

class CNotifyEvent;
class CNotifyResult;
class CObserver;

// Engine-internal subject: delivers events to its observers in the order they
// were attached. Observers are not owned.
class CSubject
{
public:
    CSubject() = default;
    CSubject(const CSubject&) = delete;
    CSubject& operator=(const CSubject&) = delete;
    virtual ~CSubject() = default;

    virtual void Attach(CObserver* observer);
    virtual void Detach(CObserver* observer);
    virtual void Notify(const CNotifyEvent& event);
    // Receives what an observer passes to SendResult.
    virtual void NotifyResult(const CNotifyResult& result) = 0;

private:
    std::vector<CObserver*> m_observers;
};

// Engine-internal observer bound to one subject.
class CObserver
{
public:
    CObserver() = default;
    CObserver(const CObserver&) = delete;
    CObserver& operator=(const CObserver&) = delete;
    // Detaches from the subject it is bound to.
    virtual ~CObserver();

    // Passes a result to the subject's NotifyResult; dropped when unbound.
    virtual void SendResult(const CNotifyResult& result);
    virtual void OnNotify(const CNotifyEvent& event) = 0;

    // Stores the subject and attaches to it.
    void Bind(CSubject* subject);

private:
    CSubject* m_subject = nullptr;
};
