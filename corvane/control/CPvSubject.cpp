#include "CPvSubject.h"

#include <algorithm>

#include "CPvObserver.h"

void CPvSubject::Attach(CPvObserver* observer)
{
    std::lock_guard lock(m_Mutex);
    m_Observers.push_back(observer);
}

void CPvSubject::Detach(CPvObserver* observer)
{
    std::lock_guard lock(m_Mutex);
    std::erase(m_Observers, observer);
}

void CPvSubject::Notify(const CNotifyEvent& event)
{
    std::lock_guard lock(m_Mutex);
    // Index loop: an observer may attach or detach others during delivery.
    for (size_t i = 0; i < m_Observers.size(); ++i)
        m_Observers[i]->OnNotify(event);
}
