#pragma once

class CNotifyEvent;
class CPvSubject;

// An observer of the controller. Constructed with its subject it attaches at
// once; constructed without one it holds none until Bind. Its destructor
// detaches from the subject it holds.
class CPvObserver
{
public:
    CPvObserver() = default;
    explicit CPvObserver(CPvSubject* subject);
    CPvObserver(const CPvObserver&) = delete;
    CPvObserver& operator=(const CPvObserver&) = delete;
    virtual ~CPvObserver();

    // Called on the thread that raised the event; copy what you keep.
    virtual void OnNotify(const CNotifyEvent& event) = 0;

    void Bind(CPvSubject* subject);
    CPvSubject* GetSubject() const { return m_Subject; }

private:
    CPvSubject* m_Subject = nullptr;
};
