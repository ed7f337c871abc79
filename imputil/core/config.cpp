// The run's configuration record and its settings file "KAVREN.CFG".
#include "imputil/core/config.h"

#include "platform/dosfs.h"

#include <cstdio>

const CONFIG_STRUCT Default_Conf = {1, 0, 0, 1, 0, "KAVREN.DAT", "KAVREN.VOL", "0001"};
CONFIG_STRUCT Deft_Conf = Default_Conf;
const char config_file[] = "KAVREN.CFG";

namespace {

// The file holds the five words in this order: model, port, baud, printer,
// delimiter (the printer comes before the delimiter, unlike the record).
int16_t* file_fields(CONFIG_STRUCT& c, int i) {
    int16_t* f[5] = {&c.model, &c.host_port, &c.baud_index, &c.printer, &c.delimiter};
    return f[i];
}

const int kFieldCount[5] = {2, 2, 5, 3, 3};  // entries of each list, in file order

}  // namespace

char delimiter_char(int delimiter) {
    if (delimiter == 0) return ' ';
    if (delimiter == 1) return '\t';
    return ',';
}

int Load_New_Config() {
    FILE* f = dos_fopen(config_file, "rb");
    if (!f) return -1;
    unsigned char b[10];
    size_t n = fread(b, 1, sizeof b, f);
    fclose(f);
    // A short file leaves the fields it does not reach as they were.
    for (size_t i = 0; i < 5 && 2 * i + 1 < n; i++)
        *file_fields(Deft_Conf, int(i)) = int16_t(b[2 * i] | (b[2 * i + 1] << 8));
    // A value outside its list cannot drive the screen or the driver's command
    // line: that field falls back to its built-in default.
    CONFIG_STRUCT defaults = Default_Conf;
    for (int i = 0; i < 5; i++) {
        int16_t* v = file_fields(Deft_Conf, i);
        if (*v < 0 || *v >= kFieldCount[i]) *v = *file_fields(defaults, i);
    }
    // A file that pairs the 7300 with a rate only the 7300B has gets the
    // setup screen's rule, so that the driver is never started at it.
    keep_7300_rate(&Deft_Conf);
    return 1;
}

void keep_7300_rate(CONFIG_STRUCT* c) {
    if (c->model == 0 && c->baud_index < 3) c->baud_index = 3;
}

int Save_New_Config() {
    unsigned char b[10];
    for (int i = 0; i < 5; i++) {
        int16_t v = *file_fields(Deft_Conf, i);
        b[2 * i] = uint8_t(v & 0xFF);
        b[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
    }
    // Written whole or not at all, so a failed save never leaves a broken file.
    return dos_write_file_atomic(config_file, b, sizeof b) == 0 ? 1 : 0;
}
