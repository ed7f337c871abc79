// The termios layer under the serial port service and the simulated
// analyzer: terminal devices opened raw and non-blocking, their line
// settings, flow control, modem lines and error counters, and the
// pseudo-terminals the simulator serves.
#pragma once

#include <string>
#include <cstddef>
#include <cstdint>

// Why an open failed.
enum {
    STTY_OK = 0,
    STTY_NO_DEVICE = 1,  // cannot be opened (missing, no permission)
    STTY_NOT_TTY = 2,
    STTY_IN_USE = 3,     // another program holds it
};

// Opens a tty read-write and non-blocking, its settings untouched, and with
// `exclusive` takes a lock so that a second program cannot use it too. The
// descriptor, or -1 with *why set.
int stty_open(const char* path, int* why, bool exclusive = true);
// 1 when the device exists but this user may not both read and write it (on
// Debian a serial port is for the group dialout), so that a failed open can
// say what to do about it. Looks without opening: opening a port raises its
// modem lines.
int stty_access_denied(const char* path);
// Why this user cannot open the device, for a failed open's message: "no such
// device; is the adapter plugged in?" for one that is not there; for one it
// may not read and write, "no read and write access", a line feed, and its
// owner, group and mode with what is missing ("owner root, group dialout,
// mode 600: the group may not read and write it"); "" otherwise.
std::string stty_access_problem(const char* path);
// Puts back the settings stty_set_raw found, then closes.
void stty_close(int fd);
// Raw line: no echo, no line editing, no character translation, receiver on,
// modem lines not waited for. 0 on success. The settings it found are kept
// and put back when the device is closed, or when SIGINT, SIGTERM or SIGHUP
// ends the program.
int stty_set_raw(int fd);
// Every device still open gets the settings it had before stty_set_raw.
// Safe in a signal handler.
void stty_restore_all();

// Rate in baud; data bits 5-8, parity 'N', 'E', 'O', 'M' or 'S', stop bits
// 1 or 2. A rate the system has no constant for is set to the nearest one.
// 0 on success.
int stty_set_line(int fd, long baud, int data_bits, char parity, int stop_bits);
// Rate, framing as the device is set now. 0 on success.
int stty_get_line(int fd, long* baud, int* data_bits, char* parity, int* stop_bits);
int stty_set_flow(int fd, bool rts_cts, bool xoff_rx, bool xon_tx);

// Non-blocking read and write: the count moved, 0 when nothing could be,
// -1 when the device has gone away (hang-up, I/O error).
long stty_read(int fd, void* buf, size_t n);
long stty_write(int fd, const void* buf, size_t n);
// Characters the kernel holds received, or queued to send; 0 when unknown.
int stty_rx_queued(int fd);
int stty_tx_queued(int fd);
void stty_flush_rx(int fd);
// Drops output the device has not sent yet.
void stty_flush_tx(int fd);
// Waits up to `ms` for queued output to leave.
void stty_drain(int fd, int ms);
// 1 when the far side has hung up.
int stty_hung_up(int fd);

// Modem lines as bits of stty_modem: -1 when the device has none (a
// pseudo-terminal).
enum {
    STTY_DTR = 0x01, STTY_RTS = 0x02, STTY_CTS = 0x04, STTY_DSR = 0x08,
    STTY_RI = 0x10, STTY_DCD = 0x20,
};
int stty_get_modem(int fd);
int stty_set_modem(int fd, int bits, bool on);

// Kernel error counters since the device was opened; 0 when it keeps them.
struct STTY_COUNTS {
    long frame, overrun, parity, brk, buf_overrun;
};
int stty_counts(int fd, STTY_COUNTS* c);
// I/O base address the kernel describes the port with; 0 when none.
unsigned stty_base_address(int fd);

// ---- Pseudo-terminals ---------------------------------------------------------
// A new pseudo-terminal: the master descriptor (non-blocking), its slave's
// path in `path` (size `n`). The slave starts raw at 9600 baud, 8N1.
int stty_open_pty(char* path, size_t n);
// The slave's rate and framing as the program on it has set them, read on
// the master side.
int stty_pty_line(int master, long* baud, int* data_bits, char* parity);
// 1 while some program has the slave open.
int stty_pty_connected(int master);
// Waits up to `ms` for the descriptor to become readable (or hung up).
void stty_wait_input(int fd, int ms);
