// Byte layout of the exchange file, independent of structure padding.
#include "driver/exchange.h"

#include "platform/dosfs.h"

#include <cerrno>
#include <cstring>

namespace {

void put16(uint8_t* p, int16_t v) {
    auto u = uint16_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}

void putf(uint8_t* p, float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    for (int i = 0; i < 4; i++) p[i] = uint8_t(u >> (8 * i));
}

int16_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

float getf(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= uint32_t(p[i]) << (8 * i);
    float v;
    memcpy(&v, &u, 4);
    return v;
}

}  // namespace

void pack_record(const RECORD1& rec, uint8_t out[RECORD1_SIZE]) {
    put16(out + 0, rec.frequency);
    put16(out + 2, rec.hour);
    put16(out + 4, rec.minute);
    put16(out + 6, rec.second);
    putf(out + 8, rec.resistance);
    putf(out + 12, rec.reactance);
    putf(out + 16, rec.impedance);
    putf(out + 20, rec.phase);
}

void unpack_record(const uint8_t in[RECORD1_SIZE], RECORD1* rec) {
    rec->frequency = get16(in + 0);
    rec->hour = get16(in + 2);
    rec->minute = get16(in + 4);
    rec->second = get16(in + 6);
    rec->resistance = getf(in + 8);
    rec->reactance = getf(in + 12);
    rec->impedance = getf(in + 16);
    rec->phase = getf(in + 20);
}

// The exchange file is a work file of a fixed name: never written through
// whatever was put in its place.
FILE* create_exchange(const char* name) { return dos_open_work_file(name, "wb"); }

int write_record(FILE* f, const RECORD1& rec) {
    if (!f) {
        errno = EBADF;
        return -1;
    }
    uint8_t b[RECORD1_SIZE];
    pack_record(rec, b);
    bool ok = fwrite(b, 1, RECORD1_SIZE, f) == size_t(RECORD1_SIZE);
    // imputil reads the file only after the driver has ended, but a reading
    // already taken must survive a run that is cut short.
    if (fflush(f) != 0) ok = false;
    return ok ? 0 : -1;
}

int close_exchange(FILE** f) {
    int rc = *f && fclose(*f) != 0 ? -1 : 0;
    *f = nullptr;
    return rc;
}

void empty_exchange(const char* name) {
    FILE* f = create_exchange(name);
    close_exchange(&f);
}

int write_freq_list(const char* name, const int16_t* freqs, int n) {
    FILE* f = dos_open_work_file(name, "wb");
    if (!f) return -1;
    bool ok = true;
    for (int i = 0; i < n && ok; i++) {
        uint8_t b[2];
        put16(b, freqs[i]);
        ok = fwrite(b, 1, 2, f) == 2;
    }
    return fclose(f) == 0 && ok ? 0 : -1;
}

int read_freq_list(const char* name, int16_t* freqs, int max) {
    FILE* f = dos_fopen(name, "rb");
    if (!f) return -1;
    int n = 0;
    uint8_t b[2];
    while (fread(b, 1, 2, f) == 2) {
        if (n < max) freqs[n] = int16_t(uint16_t(b[0] | (b[1] << 8)));
        n++;
    }
    fclose(f);
    return n;
}
