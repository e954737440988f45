// dump_recording PLATE.pvd WELL_ID RECORDING: one well's recording of the task
// "Series" as the C++ readers give it, one sample a line: the time in
// microseconds and the volts ((sample - ADZero) x VoltPerADStep of the
// settings beside the plate), printed exactly (%.17g). The Python tests
// compare the package's arrays with it.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "CIRawDataReader.h"
#include "CISettingsReader.h"
#include "PvGlobal.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: dump_recording PLATE.pvd WELL_ID RECORDING\n");
        return 2;
    }
    try {
        const std::string raw = argv[1];
        CISettingsReader settings;
        settings.ReadFile(raw.substr(0, raw.size() - 4) + ".pvs");
        const CPropRecording& recording = std::get<CPropRecording>(settings.GetRecords());
        CIRawDataReader reader;
        reader.Open(raw);
        reader.SelectWellID(std::atoi(argv[2]));
        if (!reader.JumpToData(TaskToString(TaskSeries), std::atoi(argv[3])))
            return 1;
        int well = 0;
        int64_t from = 0;
        int64_t to = 0;
        unsigned count = 0;
        const uint16_t* samples = nullptr;
        while (reader.ReadSegment(well, from, to, count, samples)) {
            for (unsigned k = 0; k < count; ++k) {
                const double volts =
                    (static_cast<double>(samples[k]) - recording.GetADZero()) * recording.GetVoltPerADStep();
                std::printf("%lld %.17g\n", static_cast<long long>(from + k * recording.GetTick()), volts);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
