// Printers LPT1-LPT3 (port 0-2) as destinations named by KAVREN_LPT1..3: a
// file path (bytes are appended) or "|command" (bytes are piped to it).
// With no setting LPT1 is "|lp" when lp is on PATH; the others are absent.
#pragma once

enum {
    LPT_TIMEOUT = 0x01,
    LPT_IO_ERROR = 0x08,
    LPT_SELECTED = 0x10,
    LPT_NOT_BUSY = 0x80,
};

// Status byte: 0x90 for a configured destination that can be written, with
// the time-out bit set otherwise.
int lpt_status(int port);
// Writes one byte; returns the status after the write.
int lpt_write(int port, int ch);
// Ends a print-out: closes whatever the port holds open, so that a command
// sees the end of its input and the print-out is its own job. 0 when the
// whole print-out went through; -1 when a write of it failed, the close
// failed or the command did not end with status 0.
int lpt_close(int port);
