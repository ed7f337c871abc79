// The terminal renderer on a pseudo-terminal: what a terminal sends for each
// key becomes the PC key code, the screen is drawn in colours and box
// characters, a terminal made too small gets its notice, and the terminal is
// left as it was found on a normal exit and on a signal.
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/video.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kReady = -2;  // sent once the renderer is open

// A child process on the slave side of a pseudo-terminal. It draws a
// yellow-on-blue corner at (0,0), hides the cursor, opens the renderer,
// reports every key code through a pipe and ends with exit() on 'q'.
class PtyProgram {
public:
    explicit PtyProgram(const char* locale = "C.UTF-8") {
        struct winsize ws = {25, 80, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        tcgetattr(slave_, &before_);
        int pipefd[2];
        if (pipe(pipefd) != 0) return;
        fflush(stdout);
        fflush(stderr);
        pid_ = fork();
        if (pid_ == 0) {
            close(pipefd[0]);
            child(pipefd[1], locale);
        }
        close(pipefd[1]);
        codes_ = pipefd[0];
    }
    ~PtyProgram() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, codes_})
            if (fd >= 0) close(fd);
    }

    // True once the renderer is open; then whether numbers are still
    // written in the C locale (a terminal's locale must not turn the
    // decimal point of data files into a comma).
    bool started() {
        if (pid_ <= 0 || next_code() != kReady) return false;
        numbers_plain_ = next_code() == 1;
        return true;
    }
    bool numbers_plain() const { return numbers_plain_; }

    void send(const std::string& bytes) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        (void)n;
    }
    void resize(unsigned short cols, unsigned short rows) {
        struct winsize ws = {rows, cols, 0, 0};
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    // The next key code the child reports; -1 when none comes in 10 s.
    int next_code() {
        for (int i = 0; i < 1000 && codes_got_.empty(); i++) pump(10);
        if (codes_got_.empty()) return -1;
        int k = codes_got_.front();
        codes_got_.erase(codes_got_.begin());
        return k;
    }
    // Waits until the terminal output holds the text; false after 10 s.
    bool wait_output(const std::string& text, size_t from = 0) {
        for (int i = 0; i < 1000; i++) {
            if (output_.find(text, from) != std::string::npos) return true;
            pump(10);
        }
        return false;
    }
    // Waits for the child to end; its wait status.
    int wait_end() {
        int status = 0;
        for (int i = 0; i < 1000; i++) {
            pump(10);
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                pump(50);
                return status;
            }
        }
        return -1;
    }
    bool terminal_as_found() {
        struct termios now;
        tcgetattr(slave_, &now);
        return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
               now.c_lflag == before_.c_lflag && now.c_cflag == before_.c_cflag;
    }
    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }

private:
    [[noreturn]] void child(int codes, const char* locale) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, STDIN_FILENO);
        dup2(slave_, STDOUT_FILENO);
        close(master_);
        for (const char* v : {"LANG", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LANGUAGE"}) unsetenv(v);
        if (locale) setenv("LC_ALL", locale, 1);
        setenv("TERM", "xterm", 1);
        VideoMemory& v = video();
        v.cells[0][0] = video_cell(0xDA, 0x1E);
        v.cursor_start = 1;
        v.cursor_end = 0;
        if (!screen_open_terminal()) _exit(3);
        int k = kReady;
        if (write(codes, &k, sizeof k) != sizeof k) _exit(4);
        const char* numeric = setlocale(LC_NUMERIC, nullptr);
        k = numeric && strcmp(numeric, "C") == 0 ? 1 : 0;
        if (write(codes, &k, sizeof k) != sizeof k) _exit(4);
        for (;;) {
            k = kbd_read();
            if (write(codes, &k, sizeof k) != sizeof k) _exit(4);
            if (k == 'q') exit(0);
            if (k == 'b') usleep(300000);  // busy: not waiting for a key
        }
    }

    // Reads what the child wrote within ms milliseconds. A side that is
    // closed (the child ended) is no longer watched.
    void pump(int ms) {
        struct pollfd p[2] = {{master_, POLLIN, 0}, {codes_, POLLIN, 0}};
        if (poll(p, 2, ms) <= 0) return;
        bool got = false;
        if (p[0].revents & POLLIN) {
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) output_.append(buf, size_t(n)), got = true;
        }
        if (p[1].revents & POLLIN) {
            int k;
            if (read(codes_, &k, sizeof k) == sizeof k) codes_got_.push_back(k), got = true;
        }
        if (!got) usleep(useconds_t(ms) * 1000);
    }

    int master_ = -1, slave_ = -1, codes_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool numbers_plain_ = false;
    struct termios before_ {};
    std::string output_;
    std::vector<int> codes_got_;
};

TEST(TerminalKeys, WhatTheTerminalSendsBecomesThePcKeyCode) {
    PtyProgram p;
    ASSERT_TRUE(p.started());
    struct Case {
        const char* bytes;
        int code;
    };
    // The sequences of an xterm in keypad-transmit mode (and the Home and End
    // it lists under other names), Alt-letters and typed characters.
    const Case cases[] = {
        {"\x1bOA", 200},    {"\x1bOB", 208},     {"\x1bOD", 203},     {"\x1bOC", 205},
        {"\x1bOH", 199},    {"\x1bOF", 207},     {"\x1b[1~", 199},    {"\x1b[4~", 207},
        {"\x1b[5~", 201},   {"\x1b[6~", 209},    {"\x1b[2~", 210},    {"\x1b[3~", 211},
        {"\x1b[Z", 143},    {"\x1bOP", 187},     {"\x1bOS", 190},     {"\x1b[15~", 191},
        {"\x1b[21~", 196},  {"\x7f", 8},         {"\x08", 8},         {"\r", 13},
        {"\t", 9},          {"\x01", 1},         {"\x1a", 26},        {"a", 'a'},
        {"Z", 'Z'},         {"\x1bx", 173},      {"\x1b" "a", 158},   {"\x1bM", 178},
        {"\x1b" "e", 146},  {"\x1b", 27},        {"\xc3\xa9", 0x82},  {"\xc2\xb0", 0xF8},
        {"\xe2\x84\xa6", 0xEA},                  {"\xce\xa9", 0xEA},  {"\xe2\x94\x8c", 0xDA},
        // Sequences the description does not list: the cursor keys outside
        // keypad-transmit mode, and the Home, End and F1 of other terminals.
        {"\x1b[A", 200},    {"\x1b[D", 203},     {"\x1b[H", 199},     {"\x1b[7~", 199},
        {"\x1b[8~", 207},   {"\x1b[11~", 187},   {"\x1b[18~", 193},
    };
    for (const Case& c : cases) {
        p.send(c.bytes);
        EXPECT_EQ(p.next_code(), c.code) << "bytes: " << testing::PrintToString(std::string(c.bytes));
    }
    // Keys without a PC code (F11, Ctrl-Up, a character outside the PC set)
    // are passed over whole.
    p.send("\x1b[23~");
    p.send("\x1b[1;5A");
    p.send("\x1b[1;2;3;4;5;6;7;8;9;10;11;12~");  // more parameters than any key has
    p.send("\xe2\x82\xac");
    p.send("z");
    EXPECT_EQ(p.next_code(), 'z');
    p.send("q");
    EXPECT_EQ(p.next_code(), 'q');
    EXPECT_EQ(p.wait_end(), 0);
}

TEST(TerminalScreen, ColoursBoxCharactersAndTheTerminalRestoredAtExit) {
    PtyProgram p;
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_output("\xe2\x94\x8c"));  // the corner as UTF-8
    EXPECT_TRUE(p.numbers_plain());
    // Yellow is brown made bright; the background is blue.
    EXPECT_NE(p.output().find("33m"), std::string::npos);
    EXPECT_NE(p.output().find("44m"), std::string::npos);
    EXPECT_NE(p.output().find("\x1b[?25l"), std::string::npos);  // cursor hidden
    p.send("q");
    EXPECT_EQ(p.next_code(), 'q');
    int status = p.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(p.terminal_as_found());
    const std::string& out = p.output();
    // Out of the program's screen, with the cursor shown again.
    EXPECT_GT(out.rfind("\x1b[?1049l"), out.rfind("\x1b[?1049h"));
    EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l"));
}

TEST(TerminalScreen, ASignalLeavesTheTerminalAsItWasFound) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        PtyProgram p;
        ASSERT_TRUE(p.started());
        kill(p.pid(), sig);
        int status = p.wait_end();
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << " status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(p.terminal_as_found()) << strsignal(sig);
        const std::string& out = p.output();
        EXPECT_GT(out.rfind("\x1b[?1049l"), out.rfind("\x1b[?1049h")) << strsignal(sig);
    }
}

TEST(TerminalScreen, ATooSmallTerminalGetsTheNoticeUntilItIsLargeEnough) {
    PtyProgram p;
    ASSERT_TRUE(p.started());
    // The window shrinks while the program is busy, not waiting for a key.
    p.send("b");
    EXPECT_EQ(p.next_code(), 'b');
    p.resize(60, 20);
    ASSERT_TRUE(p.wait_output("The screen needs 80 columns by 25 rows.")) << testing::PrintToString(p.output());
    size_t notice = p.output().size();
    p.resize(80, 25);
    ASSERT_TRUE(p.wait_output("\xe2\x94\x8c", notice));  // repainted
    p.send("A");
    EXPECT_EQ(p.next_code(), 'A');
}

TEST(TerminalScreen, AnUnsetLocaleStillDrawsBoxCharacters) {
    // With no locale at all the terminal is taken to speak UTF-8.
    PtyProgram p(nullptr);
    ASSERT_TRUE(p.started());
    EXPECT_TRUE(p.wait_output("\xe2\x94\x8c"));
    p.send("\xce\xa9");
    EXPECT_EQ(p.next_code(), 0xEA);
}

}  // namespace
