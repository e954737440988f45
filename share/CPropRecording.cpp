/*
 * Holds how raw samples were digitised and keeps the derived volts per AD step in line with the
 * data format, gain and voltage range. SetDataFormat resets the AD limits and zero, then re-runs
 * SetVoltageRange on the stored text, so VoltPerADStep follows whichever of the two was set last;
 * SetGain does not recompute it. Save strips the kPlusMinus prefix from the range text and Load
 * puts it back. Load takes VoltPerADStep from the file as stored and does not recompute it.
 */
#include "CPropRecording.h"

#include "XMLPersist.h"

namespace {

const char* const kElement = CPropRecording::Element;
const char* const kOldElement = CPropRecording::OldElement;
// Leads the range text in memory, not in the file.
const std::string kPlusMinus = "\xB1 ";

} // namespace

void CPropRecording::SetDefaults()
{
    // 10000000 us is 10 s.
    m_RecordingTime = 10000000;
    m_Gain = 1000;
    m_Tick = 100;
    // On a fresh object ADMax is still 0, so this call only stores the text and VoltPerADStep
    // stays 0 until SetDataFormat runs.
    SetVoltageRange("\xB1 2 mV");
}

void CPropRecording::SetDataFormat(uint32_t bits)
{
    // Any other width returns before touching a field, so the limits, zero and VoltPerADStep stay
    // as they were.
    if (bits != 12 && bits != 16) {
        return;
    }
    m_DataFormat = bits;
    m_ADMin = 0;
    // Example: 12 bits gives ADMax 4095 and ADZero 2048, and 16 bits gives 65535 and 32768; ADMin
    // is 0 in both.
    m_ADMax = static_cast<uint16_t>((1u << bits) - 1u);
    m_ADZero = static_cast<uint16_t>(1u << (bits - 1u));
    // Re-applies the stored range so that VoltPerADStep is divided by the new ADMax.
    SetVoltageRange(m_VoltageRange);
}

void CPropRecording::SetVoltageRange(const std::string& text)
{
    m_VoltageRange = text;
    // The text is stored even when no step can be computed; the zero check keeps the division
    // below from dividing by zero.
    if (m_Gain == 0 || m_ADMax == 0) {
        return;
    }
    // Full scale of the amplifier input for each range.
    double fullScale = 0.0;
    if (text == "\xB1 4 mV") {
        fullScale = 8.191;
    } else if (text == "\xB1 2 mV") {
        fullScale = 4.095;
    } else if (text == "\xB1 800 \xB5V") {
        fullScale = 1.638;
    } else if (text == "\xB1 400 \xB5V") {
        fullScale = 0.819;
    } else {
        // A text outside the four known ranges leaves VoltPerADStep at its previous value.
        return;
    }
    // Example: the default range at 12 bits gives 4.095 / 1000 / 4095 = 0.000001 V per step.
    m_VoltPerADStep = fullScale / m_Gain / m_ADMax;
}

void CPropRecording::SetSamplingRate(int64_t hertz)
{
    if (hertz > 0) {
        // Integer division: 3000 Hz gives Tick 333, which GetSamplingRate reads back as 1000000 /
        // 333 = 3003. Rates above 1000000 give Tick 0.
        m_Tick = 1000000 / hertz;
    }
}

int64_t CPropRecording::GetSamplingRate() const
{
    return m_Tick > 0 ? 1000000 / m_Tick : 0;
}

void CPropRecording::Save(CXMLArchive& ar) const
{
    std::string range = m_VoltageRange;
    // Only a leading prefix is removed; a text without it is saved unchanged.
    if (range.compare(0, kPlusMinus.size(), kPlusMinus) == 0) {
        range.erase(0, kPlusMinus.size());
    }
    ar.BeginElement(kElement);
    XMLSaveValue(ar, "DataFormat", m_DataFormat);
    XMLSaveValue(ar, "ADMax", m_ADMax);
    XMLSaveValue(ar, "ADMin", m_ADMin);
    XMLSaveValue(ar, "ADZero", m_ADZero);
    XMLSaveValue(ar, "Gain", m_Gain);
    XMLSaveValue(ar, "RecordingTime", m_RecordingTime);
    XMLSaveValue(ar, "Tick", m_Tick);
    XMLSaveValue(ar, "VoltageRange", range);
    XMLSaveValue(ar, "VoltPerADStep", m_VoltPerADStep);
    ar.EndElement();
}

void CPropRecording::Load(CXMLArchive& ar)
{
    // The standard loop, ending at the end tag of either name.
    const auto isOwn = [&] { return ar.GetName() == kElement || ar.GetName() == kOldElement; };
    // A self-closing own element has no children and no end tag, so the loop is skipped rather
    // than waiting for an end tag that never comes.
    const bool empty = !ar.IsEndTag() && ar.IsEmptyElement() && isOwn();
    while (!empty && ar.Next()) {
        const std::string& name = ar.GetName();
        if (ar.IsEndTag()) {
            if (isOwn()) {
                break;
            }
            // End tags of the child elements are passed over; only an end tag with either own name
            // ends the loop.
            continue;
        }
        if (name == "DataFormat") {
            ar.ReadValue(m_DataFormat);
        } else if (name == "ADMax") {
            ar.ReadValue(m_ADMax);
        } else if (name == "ADMin") {
            ar.ReadValue(m_ADMin);
        } else if (name == "ADZero") {
            ar.ReadValue(m_ADZero);
        } else if (name == "Gain") {
            ar.ReadValue(m_Gain);
        } else if (name == "RecordingTime") {
            ar.ReadValue(m_RecordingTime);
        } else if (name == "Tick") {
            ar.ReadValue(m_Tick);
        } else if (name == "VoltageRange") {
            ar.ReadValue(m_VoltageRange);
        } else if (name == "VoltPerADStep") {
            ar.ReadValue(m_VoltPerADStep);
        }
    }
    // The file holds the range without its sign. A text that already carries
    // it (a record loaded twice without a range element) keeps a single one.
    if (m_VoltageRange.compare(0, kPlusMinus.size(), kPlusMinus) != 0) {
        m_VoltageRange.insert(0, kPlusMinus);
    }
}
