// IniDocument: the line rules, the lookups, the writer's layout and the
// refusal of everything beyond the fixed table.
#include "ground/ini.h"

#include "engine_fixture.h"

#include <cstring>

namespace koral::engine::testing {
namespace {

using IniFile = ScratchDir;

// Shared by the tests of this file and not reset between them, so a test has to begin with a read,
// which replaces the contents, or with Clear.
IniDocument Doc; // 45 KB: kept off the stack

// The assertion returns from this helper alone. After a failed read the calling test goes on and
// its own checks run against an empty document.
void Read(const std::string& text) {
    WriteFile("test.ini", text);
    ASSERT_TRUE(Doc.ReadFrom("test.ini"));
}

// Relies on FindText leaving the buffer untouched when there is no such entry, so the preset text
// comes back as the sign of a missing key.
std::string Text(const char* section, const char* key) {
    char out[INI_VALUE_SIZE] = "<missing>";
    Doc.FindText(section, key, out, sizeof(out));
    return out;
}

// Each row reads a small file and looks up one key. Rows for lines that must be ignored ask for
// the key the line would have had if it were wrongly taken as an entry, such as "#Scale".
TEST_F(IniFile, LineRules) {
    struct Case {
        const char* Name;
        const char* File;
        const char* Section;
        const char* Key;
        const char* Value; // "<missing>": no entry
    };
    // Blanks around the equals sign are dropped, but a tab before it stays in the key, and a tab
    // in a value ends it. A lone carriage return ends a line like a line feed. A header without
    // its closing bracket takes the rest of the line as its name, line feed included, hence the
    // lookup under "W\n".
    const Case cases[] = {
        {"no blanks", "[W]\nScale=3\n", "W", "Scale", "3"},
        {"blank each side", "[W]\nScale = 3\n", "W", "Scale", "3"},
        {"blanks before only", "[W]\nScale =3\n", "W", "Scale", "3"},
        {"tab before equals", "[W]\nScale\t= 3\n", "W", "Scale\t", "3"},
        {"trailing blanks kept", "[W]\nName=a b  \n", "W", "Name", "a b  "},
        {"tab ends the value", "[W]\nName=ab\tcd\n", "W", "Name", "ab"},
        {"empty value ignored", "[W]\nScale=\n", "W", "Scale", "<missing>"},
        {"blank value ignored", "[W]\nScale= \n", "W", "Scale", "<missing>"},
        {"blanks only ignored", "[W]\nScale =  \r\n", "W", "Scale", "<missing>"},
        {"hash comment", "[W]\n#Scale=3\n", "W", "#Scale", "<missing>"},
        {"semicolon line", "[W]\n; Scale=3\n", "W", ";", "<missing>"},
        {"before any section", "Name=x\n[W]\n", "", "Name", "x"},
        {"carriage returns", "[W]\rA=1\rB=2\r", "W", "B", "2"},
        {"crlf", "[W]\r\nA=1\r\nB=2\r\n", "W", "B", "2"},
        {"no final line end", "[W]\nB=2", "W", "B", "2"},
        {"header closes at bracket", "[W] junk\nB=2\n", "W", "B", "2"},
        {"header without closing bracket", "[W\nB=2\n", "W\n", "B", "2"},
        {"empty brackets are no header", "[W]\n[]\nB=2\n", "W", "B", "2"},
        {"sections are case-sensitive", "[w]\nB=2\n", "W", "B", "<missing>"},
        {"first of two equal keys wins", "[W]\nB=1\nB=2\n", "W", "B", "1"},
    };
    for (const Case& c : cases) {
        Read(c.File);
        EXPECT_EQ(Text(c.Section, c.Key), c.Value) << c.Name;
    }
}

// Numbers are read as far as they make sense: "-12abc" gives -12, "abc" gives 0, and integers too
// large for 32 bits stop at the nearest limit. Of the boolean texts only "true" and "1" count as
// true; "true " fails because values keep their trailing blank.
TEST_F(IniFile, Conversions) {
    Read("[V]\nI1= -12abc\nI2=abc\nI3=99999999999\nI4=-99999999999\nF1=1.5\nF2=.5x\n"
         "F3=-2e2\nF4=abc\nF5=inf\nB1=true\nB2=True\nB3=1\nB4=true \nB5=yes\n");
    struct IntCase {
        const char* Key;
        int32_t Value;
    } ints[] = {{"I1", -12}, {"I2", 0}, {"I3", INT32_MAX}, {"I4", INT32_MIN}};
    for (const IntCase& c : ints) {
        // No row expects 7, so a lookup that returns true without storing a value is caught.
        int32_t v = 7;
        EXPECT_TRUE(Doc.FindInt("V", c.Key, &v));
        EXPECT_EQ(v, c.Value) << c.Key;
    }
    struct FloatCase {
        const char* Key;
        double Value;
    } floats[] = {{"F1", 1.5}, {"F2", 0.5}, {"F3", -200.0}, {"F4", 0.0}, {"F5", 0.0}};
    for (const FloatCase& c : floats) {
        double v = 7;
        EXPECT_TRUE(Doc.FindFloat("V", c.Key, &v));
        // An exact comparison works here because 1.5, 0.5 and -200 have exact binary forms.
        EXPECT_EQ(v, c.Value) << c.Key;
    }
    struct BoolCase {
        const char* Key;
        bool Value;
    } bools[] = {{"B1", true}, {"B2", false}, {"B3", true}, {"B4", false}, {"B5", false}};
    for (const BoolCase& c : bools) {
        bool v = !c.Value;
        EXPECT_TRUE(Doc.FindBool("V", c.Key, &v));
        EXPECT_EQ(v, c.Value) << c.Key;
    }
    int32_t untouched = 42;
    // A missing key returns false and leaves the variable alone, so a caller can put its default
    // there first.
    EXPECT_FALSE(Doc.FindInt("V", "Missing", &untouched));
    EXPECT_EQ(untouched, 42);
}

TEST_F(IniFile, LimitsAreRefusedLineByLine) {
    CaptureLog();
    // A line of 254 characters is read; 255 is refused; reading goes on.
    std::string ok = "K=" + std::string(252, 'v');
    // Two characters of key and equals sign plus 253 make 255, one more than the line above. It is
    // the third line of the file, which is the number the log must name.
    std::string tooLong = "L=" + std::string(253, 'v');
    Read("[S]\n" + ok + "\n" + tooLong + "\nAfter=1\n");
    EXPECT_EQ(Text("S", "K").size(), 252u);
    EXPECT_EQ(Text("S", "L"), "<missing>");
    EXPECT_EQ(Text("S", "After"), "1");
    EXPECT_TRUE(LogHas("line 3 has 255 characters or more"));

    // 129 entries: the first 128 are kept.
    std::string many = "[S]\n";
    // Writes K0 to K128. K127 is the 128th entry and the last to fit.
    for (int i = 0; i < INI_ENTRY_COUNT + 1; ++i) many += "K" + std::to_string(i) + "=1\n";
    Read(many);
    EXPECT_EQ(Doc.Count, INI_ENTRY_COUNT);
    EXPECT_EQ(Text("S", "K127"), "1");
    EXPECT_EQ(Text("S", "K128"), "<missing>");
    // A full table refuses a new key from a store as well as from a file.
    EXPECT_FALSE(Doc.StoreInt("S", "New", 1));

    // Eleven sections: the eleventh's entries are refused, a known one still takes entries.
    std::string sections;
    for (int i = 0; i < INI_SECTION_COUNT + 1; ++i)
        sections += "[S" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n";
    // Goes back to the first section after the table of sections is full. Only new names are
    // refused, not further entries for known ones.
    sections += "[S0]\nMore=1\n";
    Read(sections);
    EXPECT_EQ(Text("S9", "K"), "9");
    EXPECT_EQ(Text("S10", "K"), "<missing>");
    EXPECT_EQ(Text("S0", "More"), "1");
    // Only 11 of the 128 entries are in use here, so the refusal comes from the section table.
    EXPECT_FALSE(Doc.StoreInt("S10", "K", 1));

    // A section name of 32 characters refuses its header and its entries; 31 fits.
    std::string name31(31, 'n'), name32(32, 'n');
    Read("[" + name31 + "]\nA=1\n[" + name32 + "]\nB=2\n[T]\nC=3\n");
    EXPECT_EQ(Text(name31.c_str(), "A"), "1");
    // An entry under a refused header must be dropped. Were it filed under the section before, it
    // would be found here.
    EXPECT_EQ(Text(name31.c_str(), "B"), "<missing>");
    EXPECT_EQ(Doc.Count, 2);
    EXPECT_EQ(Text("T", "C"), "3");

    // A key of 64 characters is refused; 63 fits.
    std::string key63(63, 'k'), key64(64, 'k');
    Read("[S]\n" + key63 + "=1\n" + key64 + "=2\n");
    // The long key is dropped whole. Cut to 63 characters and stored, it would raise the count to
    // 2 or replace the value checked next.
    EXPECT_EQ(Doc.Count, 1);
    EXPECT_EQ(Text("S", key63.c_str()), "1");
}

TEST_F(IniFile, MissingFileLogsAndLeavesTheDocumentEmpty) {
    CaptureLog();
    Doc.Clear();
    // Puts something in the document first, so the count of 0 below shows that the failed read
    // emptied it.
    Doc.StoreInt("S", "K", 1);
    EXPECT_FALSE(Doc.ReadFrom("missing.ini"));
    EXPECT_EQ(Doc.Count, 0);
    EXPECT_TRUE(LogHas("ERROR: Couldn't open file 'missing.ini'!"));
}

TEST_F(IniFile, WriterLayoutAndStoreTypes) {
    Doc.Clear();
    Doc.StoreText("", "Name", "My Mod");
    Doc.StoreComment("A", "AComment", "first section");
    Doc.StoreBool("A", "Flag", true);
    Doc.StoreInt("B", "Count", -3);
    // Stored after an entry of section B, yet the text below has it under [A]: the writer gathers
    // each section's entries and puts the sections in the order they first appeared.
    Doc.StoreFloat("A", "Volume", 0.5);
    Doc.StoreInt("B", "Count", 4); // replaces in place
    ASSERT_TRUE(Doc.WriteTo("out.ini"));
    // Entries without a section come first and have no header. Floats are written with six
    // decimals, and the last section has no empty line after it.
    EXPECT_EQ(ReadFile("out.ini"), "Name=My Mod\n\n[A]\n; first section\nFlag=true\n"
                                   "Volume=0.500000\n\n[B]\nCount=4\n");
    // The writer fills a temporary file and then puts it in place of the old one, so none may
    // remain after a success.
    EXPECT_FALSE(std::filesystem::exists("out.ini.tmp"));

    // A file with no section: its entries, then one empty line.
    Doc.Clear();
    Doc.StoreText("", "Name", "x");
    Doc.StoreText("", "Author", "y");
    ASSERT_TRUE(Doc.WriteTo("flat.ini"));
    EXPECT_EQ(ReadFile("flat.ini"), "Name=x\nAuthor=y\n\n");

    // What is written reads back the same.
    ASSERT_TRUE(Doc.ReadFrom("flat.ini"));
    EXPECT_EQ(Text("", "Author"), "y");
}

TEST_F(IniFile, UnwritablePathLogsAndKeepsTheOldFile) {
    CaptureLog();
    Doc.Clear();
    Doc.StoreInt("S", "K", 1);
    // The writer does not create missing folders, so this fails when the file is opened. The next
    // case fails later, when the finished file is put in place.
    EXPECT_FALSE(Doc.WriteTo("no-such-dir/out.ini"));
    EXPECT_TRUE(LogHas("ERROR: Couldn't open file 'no-such-dir/out.ini' for writing!"));

    // A directory in the file's place cannot be replaced: the write fails as a
    // whole and leaves no temporary file behind.
    std::filesystem::create_directories("taken.ini/inside");
    EXPECT_FALSE(Doc.WriteTo("taken.ini"));
    EXPECT_FALSE(std::filesystem::exists("taken.ini.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory("taken.ini"));
}

} // namespace
} // namespace koral::engine::testing
