#pragma once

#include "CPvProperty.h"

#include <cstdint>
#include <string>

// Who ran an experiment and for which study. The texts come from the
// settings file and are printed on the report sheets.
class CPropNotebook : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyNotebook";

    // File time (100-ns ticks since 1601, UTC); copied with the record but
    // not part of its saved form.
    uint64_t GetDate() const { return m_Date; }
    void SetDate(uint64_t fileTime) { m_Date = fileTime; }

    const std::string& GetExperimentID() const { return m_ExperimentID; }
    void SetExperimentID(const std::string& text) { m_ExperimentID = text; }
    const std::string& GetFileName() const { return m_FileName; }
    void SetFileName(const std::string& text) { m_FileName = text; }
    const std::string& GetDirector() const { return m_Director; }
    void SetDirector(const std::string& text) { m_Director = text; }
    const std::string& GetScientist() const { return m_Scientist; }
    void SetScientist(const std::string& text) { m_Scientist = text; }
    const std::string& GetOperator() const { return m_Operator; }
    void SetOperator(const std::string& text) { m_Operator = text; }
    const std::string& GetDepartment() const { return m_Department; }
    void SetDepartment(const std::string& text) { m_Department = text; }
    const std::string& GetCompany() const { return m_Company; }
    void SetCompany(const std::string& text) { m_Company = text; }
    const std::string& GetStudyDesignator() const { return m_StudyDesignator; }
    void SetStudyDesignator(const std::string& text) { m_StudyDesignator = text; }
    const std::string& GetSpecies() const { return m_Species; }
    void SetSpecies(const std::string& text) { m_Species = text; }
    const std::string& GetAge() const { return m_Age; }
    void SetAge(const std::string& text) { m_Age = text; }
    const std::string& GetComment() const { return m_Comment; }
    void SetComment(const std::string& text) { m_Comment = text; }

    void Save(CXMLArchive& ar) const override;
    void Load(CXMLArchive& ar) override;

private:
    uint64_t m_Date = 0;
    std::string m_ExperimentID;
    std::string m_FileName;
    std::string m_Director;
    std::string m_Scientist;
    std::string m_Operator;
    std::string m_Department;
    std::string m_Company;
    std::string m_StudyDesignator;
    std::string m_Species;
    std::string m_Age;
    std::string m_Comment;
};
