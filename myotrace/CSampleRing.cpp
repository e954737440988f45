#include "CSampleRing.h"

#include <algorithm>
#include <cstring>

void CSampleRing::SetInterval(int64_t interval)
{
    m_interval = interval;
    // The capacity is computed from the interval's low 32 bits.
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(interval)));
    const int capacity = low > 0 ? 60000000 / low : 0;
    if (capacity != m_capacity) {
        m_data.reset();
        m_allocated = 0;
        m_capacity = capacity;
    }
    Reset();
}

void CSampleRing::Reset()
{
    m_writePos = 0;
    m_oldestIndex = 0;
    m_oldestTime = m_interval;
    m_totalTime = 0;
    m_firstTime = 0;
    m_lastTime = 0;
    m_wrapped = false;
    m_beforeBlock = 0;
}

void CSampleRing::Append(const uint16_t* samples, int count)
{
    if (count < 1 || count > m_capacity)
        return;
    const int64_t span = count * m_interval;
    if (m_wrapped) {
        m_oldestTime += span;
        m_oldestIndex += count;
        if (m_oldestIndex >= m_capacity)
            m_oldestIndex -= m_capacity;
    }
    m_firstTime = m_totalTime + m_interval;
    m_beforeBlock =
        m_totalTime > 0 ? m_data[static_cast<size_t>(m_writePos > 0 ? m_writePos - 1 : m_capacity - 1)] : 0;

    const int head = std::min(count, m_capacity - m_writePos);
    if (m_writePos + head > m_allocated)
        Grow(m_writePos + head);
    std::memcpy(m_data.get() + m_writePos, samples, static_cast<size_t>(head) * sizeof(uint16_t));
    m_writePos += head;
    if (m_writePos == m_capacity) {
        m_writePos = 0;
        if (!m_wrapped) {
            // i is the block index of the sample that filled the last slot; the
            // sample that will be oldest once the block is copied follows from it.
            const int i = head - 1;
            m_wrapped = true;
            m_oldestTime = (count - i) * m_interval;
            m_oldestIndex = count - 1 - i;
        }
        const int rest = count - head;
        std::memcpy(m_data.get(), samples + head, static_cast<size_t>(rest) * sizeof(uint16_t));
        m_writePos = rest;
    }

    m_totalTime += span;
    m_lastTime = m_totalTime;
}

void CSampleRing::Grow(int needed)
{
    // Before the first wrap the samples lie at 0 .. write position - 1; the
    // room doubles, so that a long recording copies each sample a few times.
    const int size = std::min(m_capacity, std::max({needed, 2 * m_allocated, kFirstAllocation}));
    std::unique_ptr<uint16_t[]> data(new uint16_t[static_cast<size_t>(size)]);
    if (m_writePos > 0)
        std::memcpy(data.get(), m_data.get(), static_cast<size_t>(m_writePos) * sizeof(uint16_t));
    m_data = std::move(data);
    m_allocated = size;
}

int CSampleRing::IndexAt(int64_t t) const
{
    int64_t index = (t - m_oldestTime) / m_interval + m_oldestIndex;
    if (index >= m_capacity)
        index -= m_capacity;
    return static_cast<int>(index);
}

uint16_t CSampleRing::SampleAt(int64_t t) const
{
    return m_data[static_cast<size_t>(IndexAt(t))];
}
