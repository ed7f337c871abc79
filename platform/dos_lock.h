// A lock between the runs of this machine on a file's name, for files that
// one run at a time may write (a measurement file's fit results). It is a
// hidden file beside the file it stands for, held with flock while the run
// has it and removed when it lets go; a run that is killed lets go too (the
// system ends its flock), but its lock file stays, with the note the run
// kept in it, for the next holder to read.
#pragma once
#include <string>

struct DOS_LOCK {
    int fd = -1;       // the lock file while held
    std::string path;  // host path of the lock file
    size_t head = 0;   // bytes of its first line, the holder's name
    // The note a holder that did not let go left behind (dos_lock_note),
    // "" when there is none: what its run had begun and not finished.
    std::string left;
};

// Takes the lock on dospath: the lock file ".NAME.kvlock" beside it (NAME in
// lower case, so every spelling of one DOS name takes the same lock), made
// when missing. who names the taker for whoever finds the lock held
// ("imputil model, process 1234": the process number is added). Returns 0
// when taken; 1 when another run holds it and wait is false, *holder then
// saying who ("" when it cannot be told); with wait true it waits until the
// other lets go. -1 with errno set when the lock cannot be made (a directory
// that takes no new file).
int dos_lock_take(const char* dospath, const char* who, bool wait, DOS_LOCK* lock, std::string* holder);

// Keeps note (one line, without its line end; "" removes it) in the lock
// file, for the next holder should this run end without letting go.
// 0, or -1 with errno set.
int dos_lock_note(DOS_LOCK* lock, const std::string& note);

// Lets go: the lock file is removed and the lock released. Nothing when the
// lock is not held.
void dos_lock_release(DOS_LOCK* lock);
