/*
 * Checks how a name from the other side becomes one that can be saved, and how a number is added
 * when that name is taken. The first tests compare texts alone, going from forbidden characters
 * and device names to the cut at 200 bytes and what the cut can bring about. The last one needs a
 * folder with names already in use.
 */
#include "client/src/files/names.h"
#include "tests/files/disk.h"

namespace qn::test {
namespace {

void expect_safe_names(std::initializer_list<std::pair<std::string, std::string>> cases) {
    for (const auto& [given, safe] : cases)
        EXPECT_EQ(files::safe_file_name(given), safe) << given;
}

TEST(SafeFileName, CannotLeaveTheFolderOrDeceive) {
    // Forbidden and control characters each become "_", eight of them after the "c". Invisible
    // ones are removed instead: U+202E shows what follows it backwards, so that an .exe could look
    // like a .jpg. "archivo" steps in when nothing is left.
    expect_safe_names({{"../../Windows/system32/x.dll", "x.dll"},
                       {R"(C:\Users\a\b.txt)", "b.txt"},
                       {"a:b*c?\"<>|\t\u0085\x7F.txt", "a_b_c________.txt"},
                       {std::string("a\0b", 3), "a_b"},
                       {"foto\u202Egpj\u200B\u2066\uFEFF.exe", "fotogpj.exe"},
                       {"  ..hidden.. ", "hidden"},
                       {"año 😀.txt", "año 😀.txt"},
                       {".\u200B.", "archivo"},
                       {"folder/", "archivo"},
                       {"", "archivo"}});
}

TEST(SafeFileName, NeverNamesADevice) {
    // What counts is the part before the first dot, without blanks at its end. The superscripts ¹,
    // ² and ³ count as digits here, but ⁴ does not.
    for (std::string name : {"con", "CON.txt", "Con .txt", "nul\u3000.tar.gz", "lpt1.log", "COM0", "conout$.log",
                             "COM\u00B9", "com\u00B2.txt", "Lpt\u00B3 .log", "LPT\u00B9.tar.gz"})
        EXPECT_EQ(files::safe_file_name(name), "_" + name);
    for (std::string name : {"console.txt", "COM10", "COMA", "LPT", "COM\u00B9\u00B2", "COM\u2074", "LPT\u00B91"})
        EXPECT_EQ(files::safe_file_name(name), name);
}

TEST(SafeFileName, IsCutTo200BytesKeepingCharactersAndAShortExtension) {
    // 195 + 5 bytes make 200. An "ñ" takes two, so 97 of them and ".jpeg" make 199, and one more
    // would not fit. An extension of 15 letters is kept; one of 16 is cut like the rest.
    expect_safe_names({{repeated("a", 295) + ".jpeg", repeated("a", 195) + ".jpeg"},
                       {repeated("ñ", 150) + ".jpeg", repeated("ñ", 97) + ".jpeg"},
                       {"a" + repeated(" ", 250) + "b.jpeg", "a.jpeg"},
                       {repeated("a", 280) + "." + repeated("b", 15), repeated("a", 184) + "." + repeated("b", 15)},
                       {repeated("a", 280) + "." + repeated("b", 16), repeated("a", 200)}});
}

TEST(SafeFileName, StaysSafeAfterTheCut) {
    // Cutting can leave "CON" with blanks, or a dot at the end, so the other rules must hold after
    // it as well. In the last case the "_" makes 201 bytes, and one "a" has to go.
    expect_safe_names({{"CON" + repeated(" ", 250) + "x", "_CON"},
                       {repeated("\u3000", 100), "archivo"},
                       {repeated("\u3000", 100) + ".bashrc", "bashrc"},
                       {repeated("a", 199) + "." + repeated("b", 50), repeated("a", 199)},
                       {"CON." + repeated("a", 196), "_CON." + repeated("a", 195)}});
}

TEST(UniqueName, NumbersPastFilesAndPartialFiles) {
    TempFolder folder;
    for (auto* name : {"a.txt", "a (1).txt.qnpart", "notas", ".bashrc", "x.tar.gz/inside", "g", "g (1)", "g (2)",
                       "g (3)", "g (4)", "g (5)"})
        put_file(folder, name);
    // A partial file reserves its final name, so "a (1).txt" is taken too. The number goes before
    // the last extension, and the dot that begins ".bashrc" does not start one.
    for (auto [name, unique] : {std::pair{"free.txt", "free.txt"},
                                {"a.txt", "a (2).txt"},
                                {"g", "g (6)"},
                                {"notas", "notas (1)"},
                                {".bashrc", ".bashrc (1)"},
                                {"x.tar.gz", "x.tar (1).gz"}})
        EXPECT_EQ(files::unique_name(folder.text(), name), unique);
}

} // namespace
} // namespace qn::test
