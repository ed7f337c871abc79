// dos_fopen: files opened on DOS paths; text mode gives DOS line ends.
#include "platform/dosfs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/types.h>

namespace {

// A text stream passes its bytes through to a binary stream beneath it:
// LF goes out as CR LF, and CR LF comes in as LF.
struct TextCookie {
    FILE* raw;
};

ssize_t text_read(void* c, char* buf, size_t size) {
    FILE* raw = static_cast<TextCookie*>(c)->raw;
    size_t n = 0;
    while (n < size) {
        int ch = getc(raw);
        if (ch == EOF) break;
        if (ch == '\r') {
            int nx = getc(raw);
            if (nx == '\n') ch = '\n';
            else if (nx != EOF) ungetc(nx, raw);
        }
        buf[n++] = char(ch);
    }
    if (n == 0 && ferror(raw)) return -1;
    return ssize_t(n);
}

ssize_t text_write(void* c, const char* buf, size_t size) {
    FILE* raw = static_cast<TextCookie*>(c)->raw;
    for (size_t i = 0; i < size; i++) {
        if (buf[i] == '\n' && putc('\r', raw) == EOF) return i ? ssize_t(i) : -1;
        if (putc(buf[i], raw) == EOF) return i ? ssize_t(i) : -1;
    }
    return ssize_t(size);
}

int text_seek(void* c, off64_t* pos, int whence) {
    FILE* raw = static_cast<TextCookie*>(c)->raw;
    if (fseeko(raw, *pos, whence) != 0) return -1;
    *pos = ftello(raw);
    return 0;
}

int text_close(void* c) {
    auto* t = static_cast<TextCookie*>(c);
    int r = fclose(t->raw);
    delete t;
    return r == 0 ? 0 : -1;
}

}  // namespace

namespace {

// The host's form of a DOS mode: 't' dropped, always binary beneath.
std::string host_mode(const char* mode, bool* binary) {
    std::string m;
    *binary = false;
    for (const char* p = mode; *p; p++) {
        if (*p == 'b') *binary = true;
        else if (*p != 't') m += *p;
    }
    return m + 'b';
}

// A text stream over a binary one: LF out as CR LF, CR LF in as LF.
FILE* text_stream(FILE* raw, const std::string& m) {
    auto* cookie = new TextCookie{raw};
    cookie_io_functions_t io = {text_read, text_write, text_seek, text_close};
    std::string cm = m.substr(0, m.size() - 1);
    FILE* f = fopencookie(cookie, cm.c_str(), io);
    if (!f) {
        fclose(raw);
        delete cookie;
        return nullptr;
    }
    // Unbuffered at this level (the stream beneath buffers), so that ftell
    // and fseek give the byte offsets in the file as DOS does.
    setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

}  // namespace

FILE* dos_fopen(const char* dospath, const char* mode) {
    std::string host = dos_host_path(dospath);
    if (host.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // 't' is the DOS way of asking for text mode; the host knows only 'b'.
    bool binary;
    std::string m = host_mode(mode, &binary);
    // A read-only file opens for reading only, as on DOS.
    if (m.find_first_of("wa+") != std::string::npos && dos_host_writable(host) != 0) return nullptr;
    FILE* raw = fopen(host.c_str(), m.c_str());
    if (!raw || binary) return raw;
    return text_stream(raw, m);
}

FILE* dos_fdopen(int fd, const char* mode) {
    bool binary;
    std::string m = host_mode(mode, &binary);
    FILE* raw = fdopen(fd, m.c_str());
    if (!raw || binary) return raw;
    return text_stream(raw, m);
}
