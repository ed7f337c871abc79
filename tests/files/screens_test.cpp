// The file manager's screen and its delete question as whole pictures, on a
// drive D: of the test's own so that the path shown is always the same.
#include "imputil/files/fileman.h"

#include "files_fixture.h"
#include "tests/support/screen_picture.h"

#include <map>

namespace {

// The file manager's colours: normal, bright white, light blue, yellow,
// light cyan, green and the highlight.
const std::map<char, uint8_t> kColours = {{'.', 7}, {'f', 15}, {'b', 9}, {'y', 14}, {'c', 11}, {'g', 2}, {'h', 0x70}};

class FileScreens : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        setenv("KAVREN_DRIVE_D", dir.path().c_str(), 1);
        snprintf(PathStr, sizeof PathStr, "D:\\");
        // Relative names land in the directory that is mounted as D:, which is why F00.DAT to
        // F02.DAT appear in the manager's list.
        make_files(3);
        spit("NOTES.TXT", "notes");
        std::filesystem::create_directory("SUB");
        // Installed before the tests queue their steps; a test still has to queue them before it
        // calls FileManager, which does not return until a key ends it.
        script.install();
    }
};

// Steps run in the order they are queued: a check looks at the screen as the keys before it left
// it. Here that gives the opening screen, then the question after Down and 'd', then 'n' to
// decline and ESC to leave. TearDown fails if a key is left over or a saved rectangle stays on the
// stack, so the script must match exactly what the manager reads.
TEST_F(FileScreens, FileManagerAndItsDeleteQuestion) {
    script.check([] {
        EXPECT_TRUE(screen_is(R"(




          ╔═════════════════ File Manager ══════════════════╗
          ║                                                 ║
          ║ Path: D:\                                       ║
          ║ ┌────────────┐                 Dirs/Drives      ║
          ║ │F00.DAT     │                 ┌────────────┐   ║
          ║ │F01.DAT     │                 │SUB         │   ║
          ║ │F02.DAT     │                 │[-C-]       │   ║
          ║ │NOTES.TXT   │                 │[-D-]       │   ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ └────────────┘                 │            │   ║
          ║                                └────────────┘   ║
          ║   filespec        path name                     ║
          ║   status  view    delete  copy    rename  quit  ║
          ║                                                 ║
          ╚═════════════════════════════════════════════════╝


)"));
        // Characters alone cannot show which entry is selected; the colours can. The bar fills the
        // 12 cells of F00.DAT on row 8, while nothing in the right-hand list is highlighted. In
        // the menu one letter of each command has the highlight, usually the first, but in "path
        // name" it is the 'a', hence "yh" there.
        EXPECT_TRUE(screen_attrs_are(R"(
................................................................................
................................................................................
................................................................................
................................................................................
..........ffffffffffffffffffbbbbbbbbbbbbbbfffffffffffffffffff...................
..........f.................................................f...................
..........f.yyyyy.ccc.......................................f...................
..........f.cccccccccccccc.................yyyyyyyyyyy......f...................
..........f.chhhhhhhhhhhhc.................cccccccccccccc...f...................
..........f.cggggggggggggc.................cggggggggggggc...f...................
..........f.cggggggggggggc.................cggggggggggggc...f...................
..........f.cggggggggggggc.................cggggggggggggc...f...................
..........f.c............c.................c............c...f...................
..........f.c............c.................c............c...f...................
..........f.c............c.................c............c...f...................
..........f.c............c.................c............c...f...................
..........f.c............c.................c............c...f...................
..........f.cccccccccccccc.................c............c...f...................
..........f................................cccccccccccccc...f...................
..........f...hyyyyyyy........yhyyyyyyy.....................f...................
..........f...hyyyyy..hyyy....hyyyyy..hyyy....hyyyyy..hyyy..f...................
..........f.................................................f...................
..........fffffffffffffffffffffffffffffffffffffffffffffffffff...................
................................................................................
................................................................................)", kColours));
    }).key(KEY_CODE_DOWN).key('d').check([] {
        // The name in the question proves that Down moved the bar from F00.DAT to F01.DAT. The box
        // covers rows 8 to 14 and columns 28 to 58, hiding the top of the right-hand list, whose
        // lower rows stay visible beneath it.
        EXPECT_TRUE(screen_is(R"(




          ╔═════════════════ File Manager ══════════════════╗
          ║                                                 ║
          ║ Path: D:\                                       ║
          ║ ┌────────────┐                 Dirs/Drives      ║
          ║ │F00.DAT     │  ┌─────────────────────────────┐ ║
          ║ │F01.DAT     │  │                             │ ║
          ║ │F02.DAT     │  │ Delete file F01.DAT         │ ║
          ║ │NOTES.TXT   │  │                             │ ║
          ║ │            │  │ Are you sure?(y/n)          │ ║
          ║ │            │  │                             │ ║
          ║ │            │  └─────────────────────────────┘ ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ └────────────┘                 │            │   ║
          ║                                └────────────┘   ║
          ║   filespec        path name                     ║
          ║   status  view    delete  copy    rename  quit  ║
          ║                                                 ║
          ╚═════════════════════════════════════════════════╝


)"));
    }).key('n').key(KEY_CODE_ESC);
    // Leaving with ESC yields a null pointer. The comma separates two patterns, and NOTES.TXT is
    // listed thanks to the second.
    EXPECT_EQ(FileManager(1, "*.dat,*.txt"), nullptr);
}

// With 2 as the first argument the title changes and the menu has select where mode 1 has delete,
// copy and rename. Lists and frame stay as they were.
TEST_F(FileScreens, ModelingFileManagerOffersSelect) {
    script.check([] {
        EXPECT_TRUE(screen_is(R"(




          ╔════════════ Modeling File Manager ══════════════╗
          ║                                                 ║
          ║ Path: D:\                                       ║
          ║ ┌────────────┐                 Dirs/Drives      ║
          ║ │F00.DAT     │                 ┌────────────┐   ║
          ║ │F01.DAT     │                 │SUB         │   ║
          ║ │F02.DAT     │                 │[-C-]       │   ║
          ║ │NOTES.TXT   │                 │[-D-]       │   ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ │            │                 │            │   ║
          ║ └────────────┘                 │            │   ║
          ║                                └────────────┘   ║
          ║   filespec        path name                     ║
          ║   status  view   select   quit                  ║
          ║                                                 ║
          ╚═════════════════════════════════════════════════╝


)"));
    }).key(KEY_CODE_ESC);
    // No file here ends in .out or .vol, so the two extra patterns add nothing and the same four
    // names are expected.
    EXPECT_EQ(FileManager(2, "*.dat,*.out,*.txt,*.vol"), nullptr);
}

}  // namespace
