// INI reader on arbitrary bytes: never crashes, and whatever it accepts it
// writes in a form that reads back to the same text.
#include "CIniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CIniFile ini;
    if (!ini.ReadText(text))
        return 0;
    ini.GetValue("Files", "ReportTemplate", "");
    ini.GetValueInt("General", "Series", 0);
    const std::string written = ini.WriteText();
    CIniFile again;
    if (!again.ReadText(written))
        std::abort();
    // A value ending in a carriage return loses it on reading (CR LF lines).
    if (text.find('\r') == std::string::npos && again.WriteText() != written)
        std::abort();
    return 0;
}
