/*
 * Sets up the fixed choice lists that CPropDlgIni hands out. Each list is assigned whole or
 * rebuilt after clearing, so calling Fill again gives the same lists instead of longer ones.
 */
#include "CPropDlgIni.h"

// systemMode is ignored, so every mode gets identical lists.
void CPropDlgIni::Fill(int /*systemMode*/)
{
    m_FPfastAmplitude = {"-20 \xB5V",  "-40 \xB5V",  "-60 \xB5V",  "-80 \xB5V",  "-100 \xB5V", "-120 \xB5V",
                         "-140 \xB5V", "-160 \xB5V", "-180 \xB5V", "-200 \xB5V", "-250 \xB5V", "-300 \xB5V",
                         "-350 \xB5V", "-400 \xB5V", "-450 \xB5V", "-500 \xB5V"};
    m_AutoAdjustFactor = {"-1", "-2", "-3",  "-4",  "-5",  "-6",  "-7",
                          "-8", "-9", "-10", "-15", "-20", "-25", "-30"};
    m_RiseTimeMin = {"100 \xB5s", "200 \xB5s", "300 \xB5s", "400 \xB5s", "500 \xB5s",
                     "600 \xB5s", "700 \xB5s", "800 \xB5s", "900 \xB5s", "1 ms"};
    // Each step is one above the entry at the same position in the minimum list (100 against 200,
    // 1 ms against 2 ms), and both lists have 10 entries.
    m_RiseTimeMax = {"200 \xB5s", "300 \xB5s", "400 \xB5s", "500 \xB5s", "600 \xB5s",
                     "700 \xB5s", "800 \xB5s", "900 \xB5s", "1 ms",      "2 ms"};
    m_PreFPfastTime = {"10 ms", "20 ms", "30 ms",  "40 ms",  "50 ms",  "60 ms",  "70 ms",
                       "80 ms", "90 ms", "100 ms", "150 ms", "200 ms", "250 ms", "300 ms"};
    // This list is built with push_back, so without the clear a second Fill would append a second
    // copy.
    m_FPAverageTime.clear();
    // 150 to 1000 ms in steps of 50 gives 18 entries.
    for (int ms = 150; ms <= 1000; ms += 50)
        m_FPAverageTime.push_back(std::to_string(ms) + " ms");
    // 1100 to 2000 ms in steps of 100 adds 10 more, 28 in all, with the spacing widening past one
    // second.
    for (int ms = 1100; ms <= 2000; ms += 100)
        m_FPAverageTime.push_back(std::to_string(ms) + " ms");
    m_TimeWindow = {"1 s", "2 s", "5 s", "10 s", "30 s", "1 min", "2 min", "5 min", "10 min", "30 min"};
    m_VoltageRange = {"\xB1 1 \xB5V",   "\xB1 2 \xB5V",  "\xB1 5 \xB5V",   "\xB1 10 \xB5V",
                      "\xB1 20 \xB5V",  "\xB1 50 \xB5V", "\xB1 100 \xB5V", "\xB1 200 \xB5V",
                      "\xB1 500 \xB5V", "\xB1 1 mV",     "\xB1 2 mV",      "\xB1 5 mV"};
    m_NaPlotTimeAxis = {"\xB1 1 ms",  "\xB1 2 ms",  "\xB1 3 ms",  "\xB1 4 ms",  "\xB1 5 ms",
                        "\xB1 10 ms", "\xB1 15 ms", "\xB1 20 ms", "\xB1 25 ms", "\xB1 30 ms",
                        "\xB1 35 ms", "\xB1 40 ms", "\xB1 45 ms", "\xB1 50 ms"};
    m_IntervalPlotVoltageAxis = {"\xB1 1 \xB5V",  "\xB1 5 \xB5V",  "\xB1 10 \xB5V", "\xB1 15 \xB5V",
                                 "\xB1 20 \xB5V", "\xB1 25 \xB5V", "\xB1 30 \xB5V", "\xB1 35 \xB5V",
                                 "\xB1 40 \xB5V", "\xB1 45 \xB5V", "\xB1 50 \xB5V", "\xB1 60 \xB5V",
                                 "\xB1 70 \xB5V", "\xB1 80 \xB5V", "\xB1 90 \xB5V", "\xB1 100 \xB5V"};
}
