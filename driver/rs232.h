// Request and reply on the analyzer's line (the port opened by 7300drv).
#pragma once

constexpr int REPLY_MAX = 80;  // a reply buffer holds REPLY_MAX + 1
// RS232_read's result when the operator gave up on the wait.
constexpr int RS232_STOPPED = -2;

// Discards what has arrived, sends the command and waits for a reply line:
// taken once characters have come and their count has held over two polls
// of 0.05 s. 1 with the line (up to and including its CR, at most 80
// characters, NUL-terminated) in `reply`; -1 when none came within
// `timeout` seconds or the line went down; RS232_STOPPED as soon as ESC is
// pressed during a wait of more than 10 s (the ESC is taken; other keys stay
// waiting).
int RS232_read(const char* command, char* reply, float timeout);
// Why the last RS232_read gave -1, and how many replies the run has had:
// what the fault's box can tell of its likely cause.
enum { RS232_NO_FAULT, RS232_NO_REPLY, RS232_LINE_DOWN, RS232_NO_END };
extern int RS232_fault;
extern int RS232_replies;
// Sends a command that has no reply of its own.
void RS232_send(const char* command);
