#include "CNotifyResult.h"

CNotifyResult::~CNotifyResult() = default;

CResFPfast::CResFPfast(int channel, int64_t time, uint16_t amplitude)
    : m_channel(channel), m_time(time), m_amplitude(amplitude)
{
}

CResFPfast::~CResFPfast() = default;

CResFPAve::CResFPAve(int channel, int count) : m_channel(channel), m_count(count) {}

CResFPAve::~CResFPAve() = default;
