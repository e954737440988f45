/*
 * Keeps the observer attached to at most one subject: Bind and the destructor detach from the held
 * one first.
 */
#include "CPvObserver.h"

#include "CPvSubject.h"

CPvObserver::CPvObserver(CPvSubject* subject)
{
    Bind(subject);
}

CPvObserver::~CPvObserver()
{
    if (m_Subject)
        m_Subject->Detach(this);
}

void CPvObserver::Bind(CPvSubject* subject)
{
    if (m_Subject)
        m_Subject->Detach(this);
    m_Subject = subject;
    if (m_Subject)
        m_Subject->Attach(this);
}
