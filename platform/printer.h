// Printers LPT1-LPT3 (port 0-2) as destinations named by KAVREN_LPT1..3: a
// file path (bytes are appended) or "|command" (bytes are piped to it).
// With no setting LPT1 is "|lp" when lp is on PATH; the others are absent.
#pragma once

enum {
    LPT_TIMEOUT = 0x01,
    LPT_IO_ERROR = 0x08,
    LPT_SELECTED = 0x10,
    LPT_ABANDONED = 0x40,  // the operator gave this print-out up
    LPT_NOT_BUSY = 0x80,
};

// lpt_close's answer for a print-out the operator gave up.
constexpr int LPT_JOB_ABANDONED = -2;

// Status byte: 0x90 for a configured destination that can be written, with
// the time-out bit set otherwise.
int lpt_status(int port);
// Writes one byte; returns the status after the write. Bytes are handed
// over in blocks; a block that fails makes the byte's status a time-out.
// After the operator gave the print-out up the status has LPT_ABANDONED and
// the rest of it goes nowhere.
int lpt_write(int port, int ch);
// Asked about every fiftieth of a second while a destination keeps a
// print-out waiting (a command slow to read it or to finish its job);
// nonzero gives the print-out up and ends the command. nullptr for none.
void lpt_on_wait(int (*hook)(int port));
// Ends a print-out: closes whatever the port holds open, so that a command
// sees the end of its input and the print-out is its own job. 0 when the
// whole print-out went through; -1 when a write of it failed, the close
// failed or the command did not end with status 0; LPT_JOB_ABANDONED when
// the operator gave it up.
int lpt_close(int port);
