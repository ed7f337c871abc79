// One run of 7300drv and what it left in the exchange file.
#include "imputil/collect/collect.h"

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "platform/dosfs.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int (*driver_program)(const char* command_line) = run_program;

namespace {

std::string exchange_bytes() {
    std::string s;
    if (FILE* f = dos_fopen(EXCHANGE_FILE, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
    }
    return s;
}

}  // namespace

std::string sweep_command() {
    char cmd[80];
    snprintf(cmd, sizeof cmd, "7300drv SWEEP %s %d %d %d %d", EXCHANGE_FILE, Deft_Conf.host_port,
             Deft_Conf.baud_index, measure_mode, Deft_Conf.model);
    return cmd;
}

int run_driver(const char* command_line, const int16_t* list, int n) {
    std::string written;
    if (list) {
        if (write_freq_list(EXCHANGE_FILE, list, n) != 0) {
            file_error("Can't write the frequency list to", EXCHANGE_FILE, errno);
            return 0;
        }
        PutWorkFileNotices();
        written = exchange_bytes();
    } else if (dos_exists(EXCHANGE_FILE) && dos_remove(EXCHANGE_FILE) != 0) {
        // Readings of an earlier run must never pass for this one's.
        file_error("Can't remove the old readings in", EXCHANGE_FILE, errno);
        return 0;
    }

    int status = driver_program(command_line);
    if (status == DRIVER_STOPPED) return RUN_STOPPED;
    if (status == -1) {
        std::string dir = program_dir();
        const size_t room = 74 - strlen("7300drv was not found in  nor on PATH");
        if (dir.size() > room) dir = "..." + dir.substr(dir.size() - (room - 3));
        std::string text = "7300drv was not found in " + dir + " nor on PATH";
        PutError(text.c_str(), 10);
        return 0;
    }
    // The driver replaces the list with its readings as soon as it has read
    // it; a list still in place means it never got that far.
    std::string left = exchange_bytes();
    if ((list && left == written) || left.size() < size_t(RECORD1_SIZE)) {
        PutError("7300drv left no readings: nothing was measured.", 10);
        return 0;
    }
    return int(left.size() / RECORD1_SIZE);
}
