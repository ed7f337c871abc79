// The floppy drive tests: a drive A: or B: that is not mounted (no setting,
// or its directory is missing) answers 0x8000 (no disk); a mounted directory
// that cannot be written answers 0x300 (write-protected) to the write test;
// otherwise 0. Drives above B: are always ready.
#pragma once

int floppy_reset(int drive);         // drive 0 = A:, 1 = B:
int floppy_verify(int drive);
int floppy_write_test(int drive);
