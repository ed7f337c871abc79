// The DOS file system on the host: DOS paths (drive letter and colon,
// backslashes, no difference between upper and lower case) translated to host
// paths, DOS text files, find-first/find-next and the current drive.
//
// Drive C: is the host's root directory; A: and B: exist only when
// KAVREN_DRIVE_A / KAVREN_DRIVE_B name a host directory; further drives come
// from KAVREN_DRIVE_<letter>. Each component of a path is matched against the
// existing host entries without regard to case; a new entry gets the name as
// written.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Host path of a DOS path (relative paths stay relative to the working
// directory). Empty when the drive does not exist.
std::string dos_host_path(const char* dospath);

// The host path of one of the program's own files of the working directory
// ("coeff.dat"), found without regard to case as DOS finds it, also in a
// run that takes host paths: a directory copied from a DOS disk holds
// "COEFF.DAT", and no name on a command line is meant by it.
std::string dos_own_file(const char* name);

// The batch commands are given host paths: while a HostPathRun lives, every
// path the file operations take is a host path as it stands (no drive, no
// match without regard to case, no alias), so that a name given on their
// command line names that file only and never another whose name differs
// in case.
class HostPathRun {
public:
    HostPathRun();
    ~HostPathRun();
    HostPathRun(const HostPathRun&) = delete;
    HostPathRun& operator=(const HostPathRun&) = delete;

private:
    bool was_;
};

// A rooted DOS path ("C:\DATA\My Files\") with each existing directory or
// file named by its DOS name, as a listing shows it ("C:\DATA\MYFILE~1\");
// a part that does not exist is upper-cased; "." and ".." are resolved
// ("C:\DATA\.\X\..\" is "C:\DATA\", ".." at the root stays there). Any
// other path comes back as given.
std::string dos_alias_path(const char* dospath);

// The DOS names of the entries of one host directory (every entry but "."
// and "..", in any order): a name that fits 8.3 in upper case, any other its
// alias (subject_01.dat is SUBJEC~1.DAT). Each path taken resolves an alias
// back to its entry. Returned in the order given.
std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);

// fopen on a DOS path. Without 'b' in the mode the file is a DOS text file:
// writes turn "\n" into CR LF, reads drop a CR that stands before a LF.
FILE* dos_fopen(const char* dospath, const char* mode);

// Opens an input that is read once from its start to its end ("r" or "rb"
// as for dos_fopen): a regular file or, with pipe_ok, a pipe. What can be no such file
// is refused before anything is read, with the reason in *refused: a
// device or a socket ("not a regular file", or "not a regular file or a
// pipe"), a directory, and a pipe with no writer ("a pipe with no writer"),
// which would never end or never begin. nullptr with errno set (EINVAL for
// a refusal, *refused empty for any other failure).
FILE* dos_open_input(const char* dospath, const char* mode, bool pipe_ok, std::string* refused);

// fdopen with the DOS modes of dos_fopen.
FILE* dos_fdopen(int fd, const char* mode);

// Opens one of the programs' own work files for writing ("w" empties it,
// "a" appends; 'b' and 't' as for dos_fopen). Their names are fixed, so
// whatever stands in the way is never written through: a symbolic link, a
// file with other hard links or anything else that is not a regular file is
// removed and the file created anew (the entry's own name, no link followed),
// and that is told by dos_take_work_file_notice. The read-only rules of
// dos_fopen hold. nullptr with errno set when it cannot be opened.
FILE* dos_open_work_file(const char* dospath, const char* mode);
// Writes bytes into a work file opened so, at the moment it is written:
// emptied first, or appended to (an append that fails is cut back to the old
// length). 0, or -1 with errno set.
int dos_write_work_file(const char* dospath, const std::string& bytes, bool append);
// The message of one work file that dos_open_work_file had to make anew
// ("Work file 7300.mod was a link: removed and made anew."), each told once,
// the oldest first; "" when there is none.
std::string dos_take_work_file_notice();

// Whole-file operations in place of the command processor's copy, del and
// ren. 0 on success, -1 on failure (errno set).
int dos_remove(const char* dospath);
int dos_rename(const char* from, const char* to);
int dos_copy(const char* from, const char* to);
bool dos_exists(const char* dospath);
long dos_filesize(const char* dospath);  // -1 when missing
// Time of the file's last change, seconds since the epoch and the
// nanoseconds within that second; false when the file is missing.
bool dos_filetime(const char* dospath, int64_t* seconds, long* nanoseconds);
bool dos_is_directory(const char* dospath);
// True for an existing entry that is neither a regular file nor a directory
// (a device, a pipe, a socket), through links. Such an output is written
// into as it is and never read back to be appended to.
bool dos_is_device(const char* dospath);
// True when both paths name one existing file, whatever the case of their
// names and through links.
bool dos_same_file(const char* a, const char* b);
// True when they name one existing file, or two paths written alike but for
// case: on a disk that knows no case, and to the screens, one file. A batch
// command refuses to write an output so named as one of its inputs or
// another of its files.
bool dos_same_target(const char* a, const char* b);

// Writes a whole file through a temporary file beside it and renames it into
// place, so that a failed write leaves the old file as it was. A symbolic
// link is written through: its target gets the new content and the link
// stays a link. The new file keeps the old one's owner and mode; a file of
// several hard links, one whose owner this process may not give a new file,
// or one in a directory that takes no new file is rewritten in place (from
// a complete copy in memory, the old content put back when that fails), in
// one write: one whose old or new content is more than 64 KiB is refused
// (EFBIG). A file whose owner may not write it is not replaced (EACCES),
// as DOS refuses to create over a read-only file. An output that is no
// regular file (a device, a pipe, /dev/stdout) is written into as it is,
// never replaced; a named pipe that nobody reads is refused (EPIPE).
// 0 on success, -1 on failure.
int dos_write_file_atomic(const char* dospath, const void* data, size_t size);

// The bytes of a DOS text file for text with LF line ends: each LF as CR LF.
std::string dos_text_bytes(const std::string& text);

// Appends text (LF line ends, written as CR LF) to the end of a file, which
// is created when missing: all of it or nothing, for a failed write cuts the
// file back to its old length (and removes a file it had just created).
// 0 on success, -1 on failure (errno set).
int dos_append_text(const char* dospath, const std::string& text);

// Cuts an existing file back to its first size bytes (through a link, to
// its target), as when what was appended last is to be taken back.
// 0 on success, -1 on failure (errno set).
int dos_truncate(const char* dospath, long size);

// Whether a host file may be opened for writing as DOS would allow it: the
// file (through its links) needs its owner's write permission when it
// exists, and its directory's owner must have write permission in any case,
// for a directory without it is a write-protected disk. The permission bits
// count on their own, so that a read-only file stays read-only for root too.
// 0, or -1 with errno set.
int dos_host_writable(const std::string& host);

// The temporary files that dos_write_file_atomic and dos_copy make beside a
// target are hidden and named with this prefix; a killed run can leave one.
extern const char DOS_WORK_PREFIX[];  // ".kvtmp"
// Removes such leftovers from a DOS directory ("" for the current one):
// those older than this run and not held by their writer, who keeps one
// locked while it writes. Every write into a directory (a replace, an
// append, a work file) does the same there, once a run.
void dos_remove_work_files(const char* dosdir);

// Current drive (0 = A:, 2 = C:, ...) and directory, in DOS form
// ("C:\HOME\USER" without a trailing backslash, except for a drive's root).
int dos_getdrive();
std::string dos_getcwd();
int dos_chdir(const char* dospath);  // 0 ok, -1 failed
int dos_setdrive(int drive);         // 0 ok, -1 when the drive does not exist
bool dos_drive_exists(int drive);
// Host directory of a drive's root: "/" for C:, the KAVREN_DRIVE_<letter>
// setting for the others, empty when the drive has none.
std::string dos_drive_root(int drive);

// Find-first/find-next with DOS wildcards ('*' and '?' within the base name
// and within the extension) and attributes, on the entries' DOS names, in
// their order.
enum {
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};
struct DosFindData {
    char name[256];    // the DOS name: upper case, the alias of a long name
    uint8_t attrib;
    uint32_t size;
    uint16_t wr_date;  // DOS packed date: (year-1980)<<9 | month<<5 | day
    uint16_t wr_time;  // DOS packed time: hour<<11 | minute<<5 | second/2
    void* state;       // internal
};
// 0 when an entry was found, -1 when there is none. Directories (and hidden
// entries: names starting with a dot other than "..") are only returned when
// the attribute mask asks for them.
int dos_findfirst(const char* pattern, int attrib, DosFindData* f);
int dos_findnext(DosFindData* f);
void dos_findclose(DosFindData* f);
// The DOS wildcard rule on one name.
bool dos_wildcard_match(const char* pattern, const char* name);
