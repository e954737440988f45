// pvsynth: writes a synthetic multi-well plate with its ground truth.
#include "CExcPvReader.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CodePage.h"

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

// Parses the arguments after the program name, writes every compound's files, then prints four
// paths per compound in UTF-8.
int main(int argc, char** argv)
{
    try {
        const CSynthOptions options = CSynthOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << CSynthOptions::Usage();
            return 0;
        }
        // Write runs before any path is printed, so a failure while writing prints no paths.
        const CSynthFiles files(options);
        files.Write();
        for (size_t c = 0; c < files.CompoundCount(); ++c)
            std::cout << Win1252ToUtf8(files.RawDataPath(c)) << "\n"
                      << Win1252ToUtf8(files.SettingsPath(c)) << "\n"
                      << Win1252ToUtf8(files.ResultsPath(c)) << "\n"
                      << Win1252ToUtf8(files.TruthPath(c)) << "\n";
        return 0;
    } catch (const std::invalid_argument& e) {
        std::cerr << "pvsynth: " << Win1252ToUtf8(e.what()) << "\n"
                  << "Try pvsynth --help.\n";
        return 2;
    } catch (const CExcPvReader& e) {
        // Reader exceptions carry their text in GetMsg, converted like every other message.
        std::cerr << "pvsynth: " << Win1252ToUtf8(e.GetMsg()) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "pvsynth: " << Win1252ToUtf8(e.what()) << "\n";
        return 1;
    }
}
