/*
 * Builds one fixed set of settings records in the constructor, hands every record to a
 * CISettingsWriter through Give, and Write serializes them to memory for the given compound index.
 * WithoutSaveTime removes the save-time elements from a written document so that two documents can
 * be compared as strings.
 */
#pragma once

// A complete set of settings records as the recording system would write
// them, shared by the settings document tests.

#include <string>

#include "CISettingsReader.h"
#include "CISettingsWriter.h"

struct SettingsSample
{
    CXmlFileHeader Header;
    CPropControl Control;
    CPropNotebook Notebook;
    CPropRobot Robot;
    CPropRecordPlate RecordPlate;
    CPropQualityCheck QualityCheck;
    CPropWashIn WashIn;
    CPropRecording Recording;
    CPropAnalyzer Analyzer;

    SettingsSample()
    {
        Header.CompoundName = "Cisapride";
        Header.TessaplexMode = "Autoline";
        Header.FileVersion = 3;
        Header.FileType = "PvResults"; // the writer must overwrite it

        Control.SetTessaplexMode(SystemAutoline);
        Control.SetRobotMode(OperationOnline);
        Control.SetDataAcqMode(OperationOffline);
        Control.SetSimulationDataFile("/data/sim run.pvd");

        Notebook.SetDate(132000000000000000ull);
        Notebook.SetExperimentID("EXP-7");
        // The scientist name carries a byte above 127 and the XML-special ampersand and quote
        // characters.
        Notebook.SetScientist("Dr. M\xFCller & \"Co\"");
        // Markup-like text that a writer has to escape rather than emit as elements.
        Notebook.SetComment("<b>30 \xB5M</b>");

        Robot.RobotSerialNumber = "RB-1";
        Robot.CleanerID = 2;
        Robot.TroughMediumNames = {"Medium A", "Tyrode"};
        Robot.StockPlateIDL8x12 = 'A';

        // 96 wells, compound n on grid row n; C3 (well 26) is left out of the analysis.
        RecordPlate.SetDefaults(nullptr, SystemNotDefined);
        // The plate getters return vectors by value, so edits take a get, change, set round trip.
        std::vector<CPlateCompound> compounds = RecordPlate.GetCompounds();
        compounds[2].Label = "Cisapride";
        RecordPlate.SetCompounds(compounds);
        std::vector<CPlateWell> wells = RecordPlate.GetWells();
        wells[26].State = 1;
        RecordPlate.SetWells(wells);

        QualityCheck.SetDefaults();
        WashIn.SetWashIn(25000000);
        Recording.SetDefaults();
        Recording.SetDataFormat(16);
        Recording.SetGain(500);

        Analyzer.SetDefaults();
        Analyzer.SetOperator("Operator 1");
        // The usable wells depend on the well states set above, so this must follow SetWells.
        Analyzer.InitTask(TaskSeries, 8, RecordPlate.GetUsableWells());
        Analyzer.SetSelection(TaskSeries, 1, 25, ResponseQTInterval, SelectionDeselected);
        Analyzer.SetAnalyze(TaskSeries, 2, 24, false);
        Analyzer.InitTask(TaskWashin, 1, {24, 30});
    }

    void Give(CISettingsWriter& writer) const
    {
        writer.SetXmlFileHeader(Header);
        writer.SetControlProperty(Control);
        writer.SetNotebookProperty(Notebook);
        writer.SetRobotProperty(Robot);
        writer.SetRecordPlateProperty(RecordPlate);
        writer.SetQualityCheckProperty(QualityCheck);
        writer.SetWashInProperty(WashIn);
        writer.SetRecordingProperty(Recording);
        writer.SetAnalyzerProperty(Analyzer);
    }

    // A fresh writer on each call, so no state carries over between documents.
    std::string Write(int compoundIndex) const
    {
        CISettingsWriter writer;
        Give(writer);
        return writer.WriteMemory(compoundIndex);
    }
};

// The analyzer stamps the moment of every save; two documents written at
// different moments differ only there.
inline std::string WithoutSaveTime(std::string doc)
{
    // The closing bracket in the open tag keeps "<AnalyzingDate>" from matching
    // "<AnalyzingDateString>".
    for (const std::string element : {"AnalyzingDate", "AnalyzingDateString"}) {
        const std::string open = "<" + element + ">";
        const std::string close = "</" + element + ">";
        const size_t begin = doc.find(open);
        // The close tag is searched from the open tag onward, so an earlier stray close tag is
        // skipped.
        const size_t end = doc.find(close, begin == std::string::npos ? 0 : begin);
        // Only the first occurrence of each element is erased, from its open tag through its close
        // tag.
        if (begin != std::string::npos && end != std::string::npos)
            doc.erase(begin, end + close.size() - begin);
    }
    return doc;
}
