// The lock between runs on a file's name: one holder at a time, named to
// whoever finds it held, a note that outlives a holder that was killed, and
// no lock file left once it is let go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/dos_lock.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace {

TEST(DosLock, OneHolderAtATimeNamedToTheOthers) {
    TempDir dir;
    DOS_LOCK held, other;
    ASSERT_EQ(dos_lock_take("RUN.mod", "imputil model", false, &held, nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(".run.mod.kvlock"));
    EXPECT_EQ(held.left, "");
    // Every spelling of the name is the same lock; in another process, as
    // another run would try it.
    pid_t pid = fork();
    if (pid == 0) {
        std::string holder;
        int got = dos_lock_take("run.MOD", "second", false, &other, &holder);
        _exit(got == 1 && holder == "imputil model, process " + std::to_string(getppid()) ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    dos_lock_release(&held);
    EXPECT_FALSE(std::filesystem::exists(".run.mod.kvlock"));
    ASSERT_EQ(dos_lock_take("RUN.mod", "again", false, &other, nullptr), 0);
    dos_lock_release(&other);
}

// A holder that waits gets the lock once the other lets go, though the other
// removed the lock file meanwhile.
TEST(DosLock, AWaitingRunTakesItWhenTheHolderLetsGo) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        DOS_LOCK first;
        if (dos_lock_take("RUN.mod", "first", false, &first, nullptr) != 0) _exit(1);
        (void)!write(ready[1], "x", 1);
        usleep(200000);
        dos_lock_release(&first);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    DOS_LOCK second;
    std::string holder;
    EXPECT_EQ(dos_lock_take("RUN.mod", "second", false, &second, &holder), 1);
    EXPECT_EQ(holder.rfind("first, process ", 0), 0u) << holder;
    ASSERT_EQ(dos_lock_take("RUN.mod", "second", true, &second, nullptr), 0);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(".run.mod.kvlock")) << "the second's own lock file";
    dos_lock_release(&second);
    close(ready[0]);
    close(ready[1]);
}

// A killed holder's note is found by the next, and stays in the file until
// that one replaces it; a holder that let go leaves none.
TEST(DosLock, TheNoteOfAKilledHolderIsLeftForTheNext) {
    TempDir dir;
    pid_t pid = fork();
    if (pid == 0) {
        DOS_LOCK l;
        if (dos_lock_take("RUN.mod", "killed", false, &l, nullptr) != 0) _exit(1);
        dos_lock_note(&l, "a longer note that is replaced");
        dos_lock_note(&l, "save 10 20");
        _exit(0);  // without letting go
    }
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    DOS_LOCK next;
    ASSERT_EQ(dos_lock_take("RUN.mod", "next", false, &next, nullptr), 0);
    EXPECT_EQ(next.left, "save 10 20");
    EXPECT_NE(slurp(".run.mod.kvlock").find("\nsave 10 20\n"), std::string::npos);
    dos_lock_note(&next, "");
    EXPECT_EQ(slurp(".run.mod.kvlock"), "next, process " + std::to_string(getpid()) + "\n");
    dos_lock_release(&next);
    ASSERT_EQ(dos_lock_take("RUN.mod", "after", false, &next, nullptr), 0);
    EXPECT_EQ(next.left, "");
    dos_lock_release(&next);
}

// A write-protected directory takes no lock file; what stands in its place
// and is no plain file is no lock.
TEST(DosLock, NoLockWhereNoFileMayBeMade) {
    TempDir dir;
    std::filesystem::create_directory("ro");
    chmod("ro", 0555);
    DOS_LOCK l;
    EXPECT_EQ(dos_lock_take("ro/RUN.mod", "x", false, &l, nullptr), -1);
    EXPECT_FALSE(std::filesystem::exists("ro/.run.mod.kvlock"));
    chmod("ro", 0755);
    std::filesystem::create_directory(".odd.mod.kvlock");
    EXPECT_EQ(dos_lock_take("ODD.mod", "x", false, &l, nullptr), -1);
    symlink("elsewhere", ".link.mod.kvlock");
    EXPECT_EQ(dos_lock_take("LINK.mod", "x", false, &l, nullptr), -1);
    EXPECT_FALSE(std::filesystem::exists("elsewhere"));
    EXPECT_EQ(l.fd, -1);
}

}  // namespace
