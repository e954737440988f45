/*
 * Checks how CPath splits a path, a folder or a command line into directory, directory names,
 * title, extension and arguments. Each PathCase row builds one CPath and compares every getter
 * against the row, so one table entry checks all the accessors together.
 */
#include "CPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PathCase
{
    const char* path;
    bool isFolder;
    bool hasArguments;
    const char* directory;
    const char* title;
    // Includes the leading dot, and is empty when the name has none.
    const char* extension; // as GetExtension returns it
    bool relative;
    // Directory names in order, without separators; doubled slashes add no empty names, and a lone
    // root "/" gives none.
    std::vector<std::string> parts;
    const char* arguments;
};

// Lets gtest show the path text for a failing case instead of the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.path;
}

class PathSplit : public testing::TestWithParam<PathCase>
{
};

TEST_P(PathSplit, GivesDirectoryTitleAndExtension)
{
    const PathCase& c = GetParam();
    // isFolder makes the last name part of the directory; hasArguments splits off everything after
    // the first word or the quoted text.
    CPath path(c.path, c.isFolder, c.hasArguments);
    // The full path is the text as given, quotes and arguments included.
    EXPECT_EQ(path.GetFullPath(), c.path);
    EXPECT_EQ(path.GetDrive(), "");
    EXPECT_EQ(path.GetDirectory(), c.directory);
    EXPECT_EQ(path.GetDriveDirectory(), c.directory);
    // Index -1 asks for the whole directory, which matches GetDirectory.
    EXPECT_EQ(path.GetDirectoryPart(-1), c.directory);
    EXPECT_EQ(path.GetFileTitle(), c.title);
    EXPECT_EQ(path.GetExtension(), c.extension);
    // Only the last dot splits title from extension, so "plate.tar.gz" gives "plate.tar" and
    // ".gz".
    EXPECT_EQ(path.GetFileName(), std::string(c.title) + c.extension);
    // Going by the cases, a path counts as relative only when it has a directory that does not
    // start at "/"; a bare file name and the empty path are not relative.
    EXPECT_EQ(path.IsRelative(), c.relative);
    EXPECT_EQ(path.GetArguments(), c.arguments);
    std::vector<std::string> parts;
    for (int i = 0; i < path.GetDirectoryCount(); ++i)
        parts.push_back(path.GetDirectoryPart(i));
    EXPECT_EQ(parts, c.parts);
    // Indexes past the last name, and negatives other than -1, give empty text rather than
    // failing.
    EXPECT_EQ(path.GetDirectoryPart(path.GetDirectoryCount()), "");
    EXPECT_EQ(path.GetDirectoryPart(-2), "");
}

// Beyond the commented groups, the cases show that a non-ASCII byte passes through unchanged, that
// arguments lose their leading spaces, and that an empty path leaves every part empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathSplit,
    testing::Values(
        PathCase{"/data/run1.pvd", false, false, "/data/", "run1", ".pvd", false, {"data"}, ""},
        PathCase{"/data/run/plate.tar.gz",
                 false,
                 false,
                 "/data/run/",
                 "plate.tar",
                 ".gz",
                 false,
                 {"data", "run"},
                 ""},
        PathCase{"/data/run1", false, false, "/data/", "run1", "", false, {"data"}, ""},
        PathCase{"run1.pvd", false, false, "", "run1", ".pvd", false, {}, ""},
        PathCase{"data/plate 7/run1.pvs",
                 false,
                 false,
                 "data/plate 7/",
                 "run1",
                 ".pvs",
                 true,
                 {"data", "plate 7"},
                 ""},
        PathCase{"../run1.pvr", false, false, "../", "run1", ".pvr", true, {".."}, ""},
        PathCase{"/run1.pvd", false, false, "/", "run1", ".pvd", false, {}, ""},
        PathCase{"//data//run/x.pvd", false, false, "//data//run/", "x", ".pvd", false, {"data", "run"}, ""},
        // A leading dot names a hidden file, not an extension.
        PathCase{"/home/u/.corvane", false, false, "/home/u/", ".corvane", "", false, {"home", "u"}, ""},
        PathCase{
            "/data/Messung \xB5V.pvd", false, false, "/data/", "Messung \xB5V", ".pvd", false, {"data"}, ""},
        // Surrounding double quotes are removed.
        PathCase{"\"/data/my run/a.pvd\"",
                 false,
                 false,
                 "/data/my run/",
                 "a",
                 ".pvd",
                 false,
                 {"data", "my run"},
                 ""},
        // A folder: the last name joins the directory, dots and all.
        PathCase{"/data/run.d", true, false, "/data/run.d/", "", "", false, {"data", "run.d"}, ""},
        PathCase{"/data/run/", true, false, "/data/run/", "", "", false, {"data", "run"}, ""},
        PathCase{"Pv-Data", true, false, "Pv-Data/", "", "", true, {"Pv-Data"}, ""},
        // A command line: the path is the first word or the quoted text.
        PathCase{"/usr/bin/corvane -batch /d/x.pvd",
                 false,
                 true,
                 "/usr/bin/",
                 "corvane",
                 "",
                 false,
                 {"usr", "bin"},
                 "-batch /d/x.pvd"},
        PathCase{"\"/opt/my app/corvane.bin\"   -v",
                 false,
                 true,
                 "/opt/my app/",
                 "corvane",
                 ".bin",
                 false,
                 {"opt", "my app"},
                 "-v"},
        PathCase{"/usr/bin/corvane", false, true, "/usr/bin/", "corvane", "", false, {"usr", "bin"}, ""},
        PathCase{"", false, false, "", "", "", false, {}, ""}));

} // namespace
