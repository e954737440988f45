// Seeded random mutations of valid inputs: the readers must neither crash nor
// lose their footing (run under AddressSanitizer to catch reads outside a
// buffer). The libFuzzer targets in fuzz/ do the same at length.
#include "CIniFile.h"
#include "CPropAnalyzer.h"
#include "CPropRobot.h"
#include "RecordIO.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Mutate(std::string text, std::mt19937& rng)
{
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = rng() % text.size();
        switch (rng() % 4) {
        case 0:
            text[at] = static_cast<char>(rng() & 0xFF);
            break;
        case 1:
            text.insert(at, 1, "<>/=\"[];#\r\n\t"[rng() % 12]);
            break;
        case 2:
            text.erase(at, 1 + rng() % 8);
            break;
        default:
            text.resize(at);
            break;
        }
    }
    return text;
}

TEST(RandomInput, IniReaderAcceptsWhatItWrites)
{
    const std::string seed = "; configuration\r\n[Files]\r\nReportTemplate=/t/DefaultReport.fr3\r\n"
                             "# note\r\n[General]\r\nSeries=0pM 100pM 1nM\r\nOperator=x=y;z\r\n";
    std::mt19937 rng(20261215);
    int accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = Mutate(seed, rng);
        CIniFile ini;
        testing::internal::CaptureStdout();
        const bool ok = ini.ReadText(text);
        testing::internal::GetCapturedStdout();
        if (!ok)
            continue;
        ++accepted;
        CIniFile again;
        ASSERT_TRUE(again.ReadText(ini.WriteText())) << text;
        if (text.find('\r') == std::string::npos) {
            ASSERT_EQ(again.WriteText(), ini.WriteText()) << text;
        }
    }
    EXPECT_GT(accepted, 0); // the mutations must leave some inputs readable
}

TEST(RandomInput, RecordsLoadMutatedDocuments)
{
    CPropAnalyzer analyzer;
    analyzer.SetDefaults(nullptr);
    analyzer.InitTask(TaskSeries, 2, {1, 2});
    analyzer.SetSelection(TaskSeries, 1, 2, ResponseNaSlope, SelectionManually);
    CPropRobot robot;
    robot.TroughMediumNames = {"Tyrode", "DMSO"};
    const std::string seeds[] = {SaveToText(analyzer), SaveToText(robot)};

    std::mt19937 rng(4711);
    for (int i = 0; i < 1500; ++i) {
        const std::string text = Mutate(seeds[i % 2], rng);
        CPropAnalyzer a;
        LoadFromText(text, a);
        CPropRobot r;
        LoadFromText(text, r);
        // Whatever was loaded saves again and reads back to the same text.
        const std::string saved = SaveToText(r);
        CPropRobot back;
        LoadFromText(saved, back);
        ASSERT_EQ(SaveToText(back), saved) << text;
        ASSERT_LE(r.TroughMediumNames.size(), text.size());
    }
}

} // namespace
