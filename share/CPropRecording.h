#pragma once

#include "CPvProperty.h"

#include <cstdint>
#include <string>

// How the raw data of an experiment were digitised.
// Volts of a sample = (AD value - ADZero) x VoltPerADStep; times in
// microseconds. The voltage range text carries a leading "\xB1 " in memory
// ("\xB1 2 mV") and is stored without it in the file ("2 mV").
class CPropRecording : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyRecording";
    // The element's name in older documents, read like the current one.
    static constexpr const char* OldElement = "PropRecording";

    // RecordingTime 10 s, Gain 1000, Tick 100 us (10 kHz), range "\xB1 2 mV".
    void SetDefaults();

    // Accepts 12 or 16 bits (anything else changes nothing); sets the AD
    // limits and zero, then recomputes VoltPerADStep from the range.
    void SetDataFormat(uint32_t bits);
    // Stores the range; with Gain and ADMax both non-zero and one of the four
    // known ranges, VoltPerADStep becomes full scale / Gain / ADMax.
    void SetVoltageRange(const std::string& text);
    // Tick = 1000000 / hertz (integer division); a rate of 0 or less
    // changes nothing.
    void SetSamplingRate(int64_t hertz);
    // 1000000 / Tick, or 0 while Tick is 0.
    int64_t GetSamplingRate() const;

    uint32_t GetDataFormat() const { return m_DataFormat; }
    uint16_t GetADMax() const { return m_ADMax; }
    uint16_t GetADMin() const { return m_ADMin; }
    uint16_t GetADZero() const { return m_ADZero; }
    void SetADZero(uint16_t value) { m_ADZero = value; }
    uint32_t GetGain() const { return m_Gain; }
    void SetGain(uint32_t gain) { m_Gain = gain; }
    int64_t GetRecordingTime() const { return m_RecordingTime; }
    void SetRecordingTime(int64_t microseconds) { m_RecordingTime = microseconds; }
    int64_t GetTick() const { return m_Tick; }
    void SetTick(int64_t microseconds) { m_Tick = microseconds; }
    const std::string& GetVoltageRange() const { return m_VoltageRange; }
    double GetVoltPerADStep() const { return m_VoltPerADStep; }
    void SetVoltPerADStep(double volts) { m_VoltPerADStep = volts; }

    void Save(CXMLArchive& ar) const override;
    // Accepts the element under its current name and under the older name
    // "PropRecording". VoltPerADStep is taken from the file as it stands.
    void Load(CXMLArchive& ar) override;

private:
    uint32_t m_DataFormat = 0; // bits per sample, 12 or 16
    uint16_t m_ADMax = 0;
    uint16_t m_ADMin = 0;
    uint16_t m_ADZero = 0;
    uint32_t m_Gain = 0;
    int64_t m_RecordingTime = 0; // us, one recording
    int64_t m_Tick = 0;          // us, sampling interval
    std::string m_VoltageRange;
    double m_VoltPerADStep = 0.0; // volts
};
