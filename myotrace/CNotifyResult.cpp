/*
 * Out-of-line constructors, destructors and copies of the results. A CResFPAve copy reads the
 * source through GetData, so it owns the values even when the source only shows the sender's.
 */
#include "CNotifyResult.h"

CNotifyResult::~CNotifyResult() = default;

CResFPfast::CResFPfast(int channel, int64_t time, uint16_t amplitude)
    : m_channel(channel), m_time(time), m_amplitude(amplitude)
{
}

CResFPfast::~CResFPfast() = default;

CResFPAve::CResFPAve(int channel, int count) : m_channel(channel), m_count(count) {}

CResFPAve::CResFPAve(const CResFPAve& other)
    : CNotifyResult(other), m_channel(other.m_channel), m_count(other.m_count), m_data(other.GetData())
{
}

CResFPAve& CResFPAve::operator=(const CResFPAve& other)
{
    if (this != &other) {
        CNotifyResult::operator=(other);
        m_channel = other.m_channel;
        m_count = other.m_count;
        m_data = other.GetData();
        // The target owns its copied values; leaving m_show set would make it read the old sender
        // instead.
        m_show = nullptr;
    }
    return *this;
}

CResFPAve::~CResFPAve() = default;
