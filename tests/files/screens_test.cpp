// The file manager's screen and its delete question as whole pictures, on a
// drive D: of the test's own so that the path shown is always the same.
#include "imputil/files/fileman.h"

#include "files_fixture.h"
#include "tests/support/screen_picture.h"

namespace {

class FileScreens : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        setenv("KAVREN_DRIVE_D", dir.path().c_str(), 1);
        snprintf(PathStr, sizeof PathStr, "D:\\");
        make_files(3);
        spit("NOTES.TXT", "notes");
        std::filesystem::create_directory("SUB");
        script.install();
    }
};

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
    }).key(KEY_CODE_DOWN).key('d').check([] {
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
    EXPECT_EQ(FileManager(1, "*.dat,*.txt"), nullptr);
}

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
    EXPECT_EQ(FileManager(2, "*.dat,*.out,*.txt,*.vol"), nullptr);
}

}  // namespace
