/*
 * Keeps an unowned list of observers that a subject notifies in the order they attached. An
 * observer attaches itself when bound and detaches itself when destroyed.
 */
#include "CSubject.h"

#include <algorithm>

void CSubject::Attach(CObserver* observer)
{
    m_observers.push_back(observer);
}

void CSubject::Detach(CObserver* observer)
{
    // Removes every copy of the pointer, so an observer attached twice is gone entirely.
    std::erase(m_observers, observer);
}

void CSubject::Notify(const CNotifyEvent& event)
{
    // Index loop: an observer may cause nested notifications while we iterate.
    for (size_t i = 0; i < m_observers.size(); ++i)
        m_observers[i]->OnNotify(event);
}

CObserver::~CObserver()
{
    if (m_subject)
        m_subject->Detach(this);
}

void CObserver::SendResult(const CNotifyResult& result)
{
    if (m_subject)
        m_subject->NotifyResult(result);
}

void CObserver::Bind(CSubject* subject)
{
    m_subject = subject;
    if (m_subject)
        m_subject->Attach(this);
}
