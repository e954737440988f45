/*
 * Tests the quality-check property: a map of CQualityCheck entries keyed by task, its defaults,
 * and its text form as written and read through CXMLArchive using the SaveToText and LoadFromText
 * helpers. OneCheck builds one fully set entry, and its save is compared with the exact text from
 * CheckText, once with and once without the performed list. The loads are checked for a round
 * trip, for keying by task name, for duplicate and nameless entries, for bad field values and for
 * a corrupt list size. ExpectSameCheck compares a loaded entry with the saved one field by field.
 */
#include "CPropQualityCheck.h"
#include "RecordArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Doses = std::vector<uint64_t>;

// Compares the fields one at a time, so that a failure names the field that differs.
void ExpectSameCheck(const CQualityCheck& a, const CQualityCheck& b)
{
    EXPECT_EQ(a.EnableQC, b.EnableQC);
    EXPECT_EQ(a.QCPerformed, b.QCPerformed);
    EXPECT_EQ(a.TaskName, b.TaskName);
    EXPECT_EQ(a.CompoundName, b.CompoundName);
    EXPECT_EQ(a.CompoundDose, b.CompoundDose);
    EXPECT_EQ(a.CompoundStockDose, b.CompoundStockDose);
    EXPECT_EQ(a.CompoundPlateID, b.CompoundPlateID);
    EXPECT_EQ(a.CompoundPlateCol, b.CompoundPlateCol);
    EXPECT_EQ(a.Series, b.Series);
    EXPECT_EQ(a.WashInWait, b.WashInWait);
    EXPECT_EQ(a.RecordingTime, b.RecordingTime);
    EXPECT_EQ(a.WashOutWait, b.WashOutWait);
    EXPECT_EQ(a.WashOutCycles, b.WashOutCycles);
    EXPECT_EQ(a.WashOutTroughID, b.WashOutTroughID);
    EXPECT_EQ(a.ApplyQC, b.ApplyQC);
    EXPECT_EQ(a.QCResponse, b.QCResponse);
    EXPECT_EQ(a.PerformCompoundQC, b.PerformCompoundQC);
    EXPECT_EQ(a.CompoundQCEffect, b.CompoundQCEffect);
    EXPECT_EQ(a.CompoundQCComparison, b.CompoundQCComparison);
    EXPECT_EQ(a.CompoundQCEffectValue, b.CompoundQCEffectValue);
    EXPECT_EQ(a.PerformWashOutQC, b.PerformWashOutQC);
    EXPECT_EQ(a.WashOutQCEffect, b.WashOutQCEffect);
    EXPECT_EQ(a.WashOutQCComparison, b.WashOutQCComparison);
    EXPECT_EQ(a.WashOutQCEffectValue, b.WashOutQCEffectValue);
}

TEST(QualityCheck, NewEntryHasTheConstructionValues)
{
    // A default-constructed entry has QC off, stock plate 'C', a series of three zeros and an
    // undefined response; a new property holds no entries at all.
    const CQualityCheck check;
    EXPECT_FALSE(check.EnableQC);
    EXPECT_EQ(check.CompoundPlateID, 'C');
    EXPECT_EQ(check.Series, (Doses{0, 0, 0}));
    EXPECT_EQ(check.QCResponse, ResponseNotDefined);
    EXPECT_TRUE(CPropQualityCheck().GetChecks().empty());
}

TEST(QualityCheck, DefaultsArePreQCEnabledAndPostQCDisabled)
{
    CPropQualityCheck qc;
    // An entry for another task, which SetDefaults is expected to drop: afterwards only the two QC
    // tasks remain and GetCheck(TaskSeries) is null.
    qc.GetChecks()[TaskSeries].TaskName = "Series";
    qc.SetDefaults();
    ASSERT_EQ(qc.GetChecks().size(), 2u);

    // GetCheck returns null when the task has no entry, so the pointer is asserted before it is
    // used.
    const CQualityCheck* pre = qc.GetCheck(TaskPreQC);
    ASSERT_NE(pre, nullptr);
    EXPECT_TRUE(pre->EnableQC);
    EXPECT_EQ(pre->TaskName, "PreQC");
    EXPECT_EQ(pre->CompoundDose, 1000000u);
    // The default series places the compound dose between two zero doses.
    EXPECT_EQ(pre->Series, (Doses{0, 1000000, 0}));
    EXPECT_EQ(pre->CompoundStockDose, 10000000u);
    EXPECT_EQ(pre->CompoundPlateID, 'C');
    EXPECT_EQ(pre->CompoundPlateCol, 1);
    EXPECT_EQ(pre->QCResponse, ResponseQTInterval);
    EXPECT_TRUE(pre->PerformCompoundQC);
    EXPECT_EQ(pre->CompoundQCEffect, "Enhancement");
    EXPECT_EQ(pre->CompoundQCComparison, ">");
    EXPECT_EQ(pre->CompoundQCEffectValue, 200);
    EXPECT_FALSE(pre->PerformWashOutQC);
    EXPECT_EQ(pre->WashOutQCEffect, "Enhancement");
    EXPECT_EQ(pre->WashOutQCComparison, "<");
    EXPECT_EQ(pre->WashOutQCEffectValue, 100);
    EXPECT_EQ(pre->WashInWait, 0);
    EXPECT_EQ(pre->RecordingTime, 0);
    EXPECT_EQ(pre->WashOutWait, 0);
    EXPECT_EQ(pre->WashOutCycles, 0);
    EXPECT_EQ(pre->WashOutTroughID, 0);
    EXPECT_FALSE(pre->ApplyQC);

    // Post-QC shares the dose, series and stock values with pre-QC, but it uses plate column 2,
    // leaves QC off and has empty effect settings.
    const CQualityCheck* post = qc.GetCheck(TaskPostQC);
    ASSERT_NE(post, nullptr);
    EXPECT_FALSE(post->EnableQC);
    EXPECT_EQ(post->TaskName, "PostQC");
    EXPECT_EQ(post->CompoundDose, 1000000u);
    EXPECT_EQ(post->Series, (Doses{0, 1000000, 0}));
    EXPECT_EQ(post->CompoundStockDose, 10000000u);
    EXPECT_EQ(post->CompoundPlateID, 'C');
    EXPECT_EQ(post->CompoundPlateCol, 2);
    EXPECT_EQ(post->QCResponse, ResponseNotDefined);
    EXPECT_FALSE(post->PerformCompoundQC);
    EXPECT_FALSE(post->PerformWashOutQC);
    EXPECT_EQ(post->CompoundQCEffect, "");
    EXPECT_EQ(post->CompoundQCComparison, "");
    EXPECT_EQ(post->CompoundQCEffectValue, 0);
    EXPECT_EQ(post->WashOutQCEffect, "");
    EXPECT_EQ(post->WashOutQCEffectValue, 0);
    EXPECT_EQ(qc.GetCheck(TaskSeries), nullptr);
}

// Builds a property that holds a single post-QC entry, with its fields set to values that can be
// told apart in the saved text.
CPropQualityCheck OneCheck()
{
    CPropQualityCheck qc;
    CQualityCheck& check = qc.GetChecks()[TaskPostQC];
    check.TaskName = "PostQC";
    check.EnableQC = true;
    // The IDs are unsorted, and the saved text lists them in the stored order, 3 then 1.
    check.QCPerformed = {3, 1};
    check.CompoundName = "E-4031";
    check.CompoundDose = 100000;
    check.Series = {0, 100000};
    check.CompoundStockDose = 1000000;
    check.CompoundPlateID = 'D';
    check.CompoundPlateCol = 4;
    check.WashInWait = 60000000;
    check.RecordingTime = 10000000;
    check.WashOutCycles = 3;
    check.WashOutTroughID = 2;
    check.WashOutWait = 5000000;
    check.ApplyQC = true;
    check.QCResponse = ResponseNaSlope;
    check.PerformCompoundQC = true;
    check.CompoundQCEffect = "Suppression";
    check.CompoundQCComparison = "<";
    check.CompoundQCEffectValue = -50;
    check.PerformWashOutQC = true;
    check.WashOutQCEffect = "Enhancement";
    check.WashOutQCComparison = ">";
    check.WashOutQCEffectValue = 90;
    return qc;
}

// Expected save of OneCheck with the QCPerformed element passed in, because that element is the
// only part that differs between the two save forms. The comparison signs are written escaped as
// &lt; and &gt;, the response is written by its name, and the booleans are written as 1.
std::string CheckText(const char* performed)
{
    return std::string("<PropertyQualityCheck><QualityChecks Size=\"1\"><QC><TaskName>PostQC</TaskName>"
                       "<EnableQC>1</EnableQC>") +
           performed +
           "<CompoundName>E-4031</CompoundName><CompoundDose>100000</CompoundDose>"
           "<Series Size=\"2\"><Dose>0</Dose><Dose>100000</Dose></Series>"
           "<CompoundStockDose>1000000</CompoundStockDose><CompoundPlateID>D</CompoundPlateID>"
           "<CompoundPlateCol>4</CompoundPlateCol><WashInWait>60000000</WashInWait>"
           "<RecordingTime>10000000</RecordingTime><WashOutCycles>3</WashOutCycles>"
           "<WashOutTroughID>2</WashOutTroughID><WashOutWait>5000000</WashOutWait><ApplyQC>1</ApplyQC>"
           "<QCResponse>Na-Slope</QCResponse><PerformCompoundQC>1</PerformCompoundQC>"
           "<CompoundQCEffect>Suppression</CompoundQCEffect><CompoundQCComparison>&lt;</CompoundQCComparison>"
           "<CompoundQCEffectValue>-50</CompoundQCEffectValue><PerformWashOutQC>1</PerformWashOutQC>"
           "<WashOutQCEffect>Enhancement</WashOutQCEffect><WashOutQCComparison>&gt;</WashOutQCComparison>"
           "<WashOutQCEffectValue>90</WashOutQCEffectValue></QC></QualityChecks></PropertyQualityCheck>";
}

TEST(QualityCheckSave, WritesEveryFieldInItsOrder)
{
    const CPropQualityCheck qc = OneCheck();
    EXPECT_EQ(
        SaveToText([&](CXMLArchive& ar) { qc.Save(ar, false); }),
        CheckText(
            "<QCPerformed Size=\"2\"><CompoundID>3</CompoundID><CompoundID>1</CompoundID></QCPerformed>"));
}

TEST(QualityCheckSave, OmittingPerformedWritesAnEmptyList)
{
    const CPropQualityCheck qc = OneCheck();
    // With true, the list is written with size 0 and no items.
    EXPECT_EQ(SaveToText([&](CXMLArchive& ar) { qc.Save(ar, true); }),
              CheckText("<QCPerformed Size=\"0\"/>"));
    // Leaving the list out changes only the text; the entry in memory keeps its list.
    EXPECT_EQ(qc.GetCheck(TaskPostQC)->QCPerformed, (std::vector<int32_t>{3, 1}))
        << "the record keeps its list";
}

TEST(QualityCheckSave, TheInheritedSaveWritesNothing)
{
    const CPropQualityCheck qc = OneCheck();
    // The one-argument Save reached through the base class writes no text at all, so a full save
    // needs this class's own two-argument Save.
    const CPvProperty& base = qc;
    EXPECT_EQ(SaveToText([&](CXMLArchive& ar) { base.Save(ar); }), "");
}

TEST(QualityCheckLoad, RoundTripRestoresEveryEntryInTaskOrder)
{
    CPropQualityCheck qc = OneCheck();
    CPropQualityCheck defaults;
    defaults.SetDefaults();
    // Adds the default pre-QC entry beside OneCheck's post-QC entry, so the round trip carries two
    // different entries.
    qc.GetChecks()[TaskPreQC] = *defaults.GetCheck(TaskPreQC);

    CPropQualityCheck loaded;
    // This entry is expected to be gone after the load, because the load empties the map before it
    // reads the file's list.
    loaded.GetChecks()[TaskAnalyze].TaskName = "Analyze"; // replaced by the file's list
    const std::string text = SaveToText([&](CXMLArchive& ar) { qc.Save(ar, false); });
    // Entries are written in task order, pre-QC before post-QC.
    EXPECT_LT(text.find("<TaskName>PreQC</TaskName>"), text.find("<TaskName>PostQC</TaskName>"));
    LoadFromText(text, [&](CXMLArchive& ar) { loaded.Load(ar); });

    ASSERT_EQ(loaded.GetChecks().size(), 2u);
    ASSERT_NE(loaded.GetCheck(TaskPreQC), nullptr);
    ASSERT_NE(loaded.GetCheck(TaskPostQC), nullptr);
    ExpectSameCheck(*loaded.GetCheck(TaskPreQC), *qc.GetCheck(TaskPreQC));
    ExpectSameCheck(*loaded.GetCheck(TaskPostQC), *qc.GetCheck(TaskPostQC));
}

TEST(QualityCheckLoad, EntriesAreKeyedByTaskNameTheLaterWinsAndNoNameMeansNil)
{
    // Three entries: a pre-QC one, one with no task name that also has an unknown response and a
    // two-character plate ID, and a second pre-QC one whose task name comes after its compound
    // name.
    const std::string text = "<PropertyQualityCheck><QualityChecks Size=\"3\">"
                             "<QC><TaskName>PreQC</TaskName><CompoundName>first</CompoundName></QC>"
                             "<QC><CompoundName>nameless</CompoundName><QCResponse>Bogus</QCResponse>"
                             "<CompoundPlateID>Xy</CompoundPlateID></QC>"
                             "<QC><CompoundName>second</CompoundName><TaskName>PreQC</TaskName></QC>"
                             "</QualityChecks></PropertyQualityCheck>";
    CPropQualityCheck qc;
    LoadFromText(text, [&](CXMLArchive& ar) { qc.Load(ar); });
    // The two pre-QC entries become one, with the later entry winning, and the nameless entry is
    // stored under Nil.
    ASSERT_EQ(qc.GetChecks().size(), 2u);
    ASSERT_NE(qc.GetCheck(TaskPreQC), nullptr);
    EXPECT_EQ(qc.GetCheck(TaskPreQC)->CompoundName, "second");
    // The later entry inherits nothing from the earlier one: any field it lacks keeps the
    // construction value, not the value from the first pre-QC entry.
    EXPECT_EQ(qc.GetCheck(TaskPreQC)->CompoundPlateID, 'C')
        << "each entry starts from the construction values";
    const CQualityCheck* nil = qc.GetCheck(Nil);
    ASSERT_NE(nil, nullptr);
    EXPECT_EQ(nil->CompoundName, "nameless");
    // An unknown response name leaves the response undefined, only the first character of the
    // plate ID is kept, and the missing series stays at its construction value.
    EXPECT_EQ(nil->QCResponse, ResponseNotDefined);
    EXPECT_EQ(nil->CompoundPlateID, 'X');
    EXPECT_EQ(nil->Series, (Doses{0, 0, 0}));
}

TEST(QualityCheckLoad, ACorruptListSizeEndsTheLoadWithoutReadingFurther)
{
    CPropQualityCheck qc;
    qc.SetDefaults();
    // The stated list size is far beyond the single entry present; the load is expected to stop
    // with an error on the archive instead of trying to read that many entries.
    LoadFromText("<PropertyQualityCheck><QualityChecks Size=\"2000000000\"><QC><TaskName>PostQC</TaskName>"
                 "</QC></QualityChecks></PropertyQualityCheck>",
                 [&](CXMLArchive& ar) {
                     qc.Load(ar);
                     // The error is read inside the callback, while the archive is still
                     // available.
                     EXPECT_NE(ar.GetError(), 0);
                 });
    // The list was started (the map emptied) but no entry of it was read.
    EXPECT_TRUE(qc.GetChecks().empty());
}

} // namespace
