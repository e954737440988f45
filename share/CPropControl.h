#pragma once

#include "CPvProperty.h"
#include "PvGlobal.h"

#include <string>

// The operating modes of the recording system that produced the data; read
// from the settings file and written back unchanged.
class CPropControl : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyControl";

    enSystemMode GetTessaplexMode() const { return m_TessaplexMode; }
    void SetTessaplexMode(enSystemMode mode) { m_TessaplexMode = mode; }
    enOperationMode GetRobotMode() const { return m_RobotMode; }
    void SetRobotMode(enOperationMode mode) { m_RobotMode = mode; }
    enOperationMode GetDataAcqMode() const { return m_DataAcqMode; }
    void SetDataAcqMode(enOperationMode mode) { m_DataAcqMode = mode; }
    const std::string& GetSimulationDataFile() const { return m_SimulationDataFile; }
    void SetSimulationDataFile(const std::string& path) { m_SimulationDataFile = path; }

    void Save(CXMLArchive& ar) const override;
    void Load(CXMLArchive& ar) override;

private:
    enSystemMode m_TessaplexMode = SystemNotDefined;
    enOperationMode m_RobotMode = OperationNotDefined;
    enOperationMode m_DataAcqMode = OperationNotDefined;
    std::string m_SimulationDataFile;
};
