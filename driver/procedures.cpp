// The measurement procedures: one frequency, two frequencies and a list,
// each in the 7300B and the 7300 dialect. Every reading goes to the exchange
// file; single and dual runs write as they go, sweeps at the end.
#include "driver/exchange.h"
#include "driver/requests.h"
#include "driver/rs232.h"
#include "driver/rs232exe.h"

#include "console/dos_bios.h"
#include "platform/teletype.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr const char* SETUP_7300B = "B110E\nB35E\n";
constexpr int BATCH_7300B = 48;
constexpr int BATCH_7300 = 22;

using Parser = int (*)(const char*, RECORD1*);

// One request and its reply, parsed. -1 after the fault has been shown.
int take_reading(const char* request, float timeout, Parser parse, RECORD1* rec, bool timed) {
    char reply[REPLY_MAX + 1];
    int got = RS232_read(request, reply, timeout);
    if (got == RS232_STOPPED) {
        // The operator knows why the run ends: no box to dismiss.
        run_end = DRIVER_STOPPED;
        return -1;
    }
    if (got != 1) {
        run_end = DRIVER_FAILED;
        // The likely cause, where the line tells it.
        char msg[100] = "RS232 fault!";
        if (RS232_fault == RS232_LINE_DOWN)
            snprintf(msg, sizeof msg, "RS232 fault! The line was closed at the analyzer's end.");
        else if (RS232_fault == RS232_NO_REPLY && RS232_replies == 0)
            snprintf(msg, sizeof msg, "RS232 fault! No reply at %d baud: check the analyzer's rate and cable.",
                     line_rate);
        else if (RS232_fault == RS232_NO_REPLY)
            snprintf(msg, sizeof msg, "RS232 fault! The analyzer stopped answering.");
        PutError(msg, 10);
        return -1;
    }
    if (timed) GetTime();
    if (parse(reply, rec) != 1) {
        run_end = DRIVER_FAILED;
        PutError("Incomplete data message!", 10);
        return -1;
    }
    return 1;
}

// A fault of the exchange file, told with the file's name and the reason
// (errno); the run ends on it.
void exchange_fault(const char* what) {
    char msg[77];  // an error box spans at most the screen's width
    snprintf(msg, sizeof msg, "%s %s: %s", what, EXCHANGE_FILE, strerror(errno));
    run_end = DRIVER_FAILED;
    PutError(msg, 10);
}

// Creates the run's exchange file; false after telling why it cannot be:
// readings with nowhere to go are not worth measuring.
bool open_exchange() {
    GlobalHd = create_exchange(EXCHANGE_FILE);
    if (GlobalHd) return true;
    exchange_fault("Can't create");
    return false;
}

// One reading into the exchange file; false after telling why it is not.
bool keep_reading(const RECORD1& rec) {
    if (write_record(GlobalHd, rec) == 0) return true;
    exchange_fault("Can't write the readings to");
    return false;
}

// Closes the run's exchange file; a close that loses readings is told
// unless the run has already told of its fault.
void end_exchange() {
    if (close_exchange(&GlobalHd) != 0 && run_end == DRIVER_DONE) exchange_fault("Can't write the readings to");
}

void send_number(const char* format, int value) {
    char cmd[32];
    snprintf(cmd, sizeof cmd, format, value);
    RS232_send(cmd);
}

void send_pair(const char* format, int first, int second) {
    char cmd[32];
    snprintf(cmd, sizeof cmd, format, first, second);
    RS232_send(cmd);
}

void stamp(RECORD1* rec) {
    rec->hour = TIME.hour;
    rec->minute = TIME.minute;
    rec->second = TIME.second;
}

void heading(int row) { putcstr(row, 0, 79, "MEASUREMENT", ATTR_LCYAN); }

// The end of a pass: a continuous run goes on until a key is waiting, a
// single one waits for a key. 1 to go on.
int another_pass(int continuous) {
    if (continuous) {
        if (!bufready()) return 1;
        readkey();
        return 0;
    }
    readkey();
    return 0;
}

// Single-frequency runs of both dialects.
void single_run(int16_t freq, int continuous, bool b_dialect) {
    if (b_dialect) {
        RS232_send(SETUP_7300B);
        delay(0.25f);
        send_number(continuous ? "A0%dE\n" : B_SINGLE_READING, freq);
    } else {
        send_number("S%dE", freq);
        delay(0.11f);
    }
    GetDate();
    if (!open_exchange()) return;
    bool first = true;
    for (;;) {
        // A continuous 7300B measurement is read with "@" after its first
        // record; the 7300 is asked the same way every time.
        const char* request = b_dialect ? (continuous && !first ? B_FETCH_READING : "D@\n") : "@";
        float timeout = b_dialect ? 1.0f : 3.0f;
        RECORD1 rec{};
        if (take_reading(request, timeout, b_dialect ? ParseRecord1 : ParseRecord2, &rec, true) < 0) break;
        if (first) heading(10);
        first = false;
        DisplayRecord1(rec, 16, 1, 0);
        stamp(&rec);
        if (!keep_reading(rec)) break;
        if (!another_pass(continuous)) break;
    }
    end_exchange();
}

struct DualDialect {
    const char* first_request;
    float first_timeout;
    const char* second_request;
    float second_timeout;
    Parser parse;
};

void dual_run(int continuous, const DualDialect& d) {
    GetDate();
    if (!open_exchange()) return;
    bool first_pass = true;
    for (;;) {
        RECORD1 a{}, b{};
        if (take_reading(d.first_request, d.first_timeout, d.parse, &a, true) < 0) break;
        if (first_pass) heading(10);
        if (measure_mode == 0) DisplayRecord1(a, 16, 1, 0);
        stamp(&a);
        if (!keep_reading(a)) break;
        if (take_reading(d.second_request, d.second_timeout, d.parse, &b, true) < 0) break;
        if (measure_mode == 0) DisplayRecord1(b, 17, 1, 0);
        stamp(&b);
        if (!keep_reading(b)) break;
        DisplayRatios(a, b);
        first_pass = false;
        if (!another_pass(continuous)) break;
    }
    end_exchange();
}

// The frequency list of a sweep, read into `freqs`. The count, or -1 when the
// sweep must not go on (the reason has been shown). A list the analyzer
// cannot be given whole is refused before anything is asked of it, and the
// exchange file is left empty so that no stale readings reach imputil.
int read_sweep_list(const char* list_file, int16_t* freqs) {
    int n = read_freq_list(list_file, freqs, MAX_FREQS);
    if (n < 0) {
        run_end = DRIVER_FAILED;
        PutError("500 - Can't open frequency file", 10);
        return -1;
    }
    char message[64] = "";
    if (n == 0) snprintf(message, sizeof message, "501 - No frequencies in frequency file");
    else if (n > MAX_FREQS)
        snprintf(message, sizeof message, "502 - More than 512 frequencies in frequency file");
    // A 0 would end the analyzer's list early and come back as zero readings
    // that look like a measurement.
    for (int i = 0; i < n && i < MAX_FREQS && !*message; i++)
        if (freqs[i] < 1 || freqs[i] > 1000)
            snprintf(message, sizeof message, "503 - Frequency %d out of range (1 - 1000)", freqs[i]);
    if (*message) {
        // An empty result file: the caller finds no readings, not its list.
        empty_exchange(EXCHANGE_FILE);
        run_end = DRIVER_FAILED;
        PutError(message, 10);
        return -1;
    }
    return n;
}

// The readings of a finished sweep, in list order: all of them or none, so
// that part of a sweep never passes for the whole.
void write_sweep(const RECORD1* recs, int n) {
    bool ok = true;
    for (int i = 0; i < n && ok; i++) ok = write_record(GlobalHd, recs[i]) == 0;
    if (close_exchange(&GlobalHd) != 0) ok = false;
    if (ok) return;
    int err = errno;
    empty_exchange(EXCHANGE_FILE);
    errno = err;
    exchange_fault("Can't write the readings to");
}

// Reserves the records of a sweep and creates the exchange file; the list
// is gone from here on. nullptr (and an empty exchange file) when there is
// no room.
RECORD1* start_sweep(int n) {
    DateTime();
    if (!open_exchange()) return nullptr;
    RECORD1* recs = new (std::nothrow) RECORD1[n + 1]();
    if (!recs) {
        run_end = DRIVER_FAILED;
        close_exchange(&GlobalHd);
    }
    return recs;
}

// Reads the list and starts the result file: the records, or null (with the
// list freed) when the run cannot go on.
RECORD1* begin_sweep(const char* list_file, int16_t* freqs, int* n) {
    *n = read_sweep_list(list_file, freqs);
    RECORD1* recs = *n < 0 ? nullptr : start_sweep(*n);
    if (!recs) delete[] freqs;
    return recs;
}

// Shows the readings (unless the caller asked for none) and writes them.
void finish_sweep(RECORD1* recs, int16_t* freqs, int n) {
    if (measure_mode == 0) {
        heading(7);
        DisplayRecords(recs, n);
    }
    write_sweep(recs, n);
    delete[] recs;
    delete[] freqs;
}

void fail_sweep(RECORD1* recs, int16_t* freqs) {
    delete[] recs;
    delete[] freqs;
    close_exchange(&GlobalHd);
}

// Asks for recs[0..last] of a measured list, `first` for the first record
// and `next` for the others.
int pull_records(RECORD1* recs, int last, const char* first, const char* next, Parser parse) {
    int notice = 0;
    for (int j = 0; j <= last; j++) {
        KeyNotice(&notice);
        if (take_reading(j == 0 ? first : next, 600.0f, parse, &recs[j], false) < 0) return -1;
        if (recs[j].frequency == 0) return 1;  // the end record
    }
    return 1;
}

}  // namespace

void OneSubject(int16_t freq, int continuous) { single_run(freq, continuous, true); }

void OneSubject2(int16_t freq, int continuous) { single_run(freq, continuous, false); }

void DualSweep(int16_t first, int16_t second, int continuous) {
    RS232_send(SETUP_7300B);
    delay(0.25f);
    send_pair("A2%dE%dE\n", first, second);
    dual_run(continuous, {"D@\n", 1.5f, "I@\n", 1.5f, ParseRecord1});
}

void DualSweep2(int16_t first, int16_t second, int continuous) {
    send_pair("W%dE%dE", first, second);
    delay(0.11f);
    dual_run(continuous, {"N", 5.0f, "N", 2.0f, ParseRecord2});
}

int PullingData(RECORD1* recs, int last) {
    RS232_send("0E\n");
    delay(0.05f);
    return pull_records(recs, last, "D@\n", "I@\n", ParseRecord1);
}

int PullingData2(RECORD1* recs, int last) {
    delay(0.18f);
    RS232_send("0E");
    delay(0.2f);
    return pull_records(recs, last, "Y@", "N", ParseRecord2);
}

void RandomSweep(const char* list_file) {
    auto* freqs = new (std::nothrow) int16_t[MAX_FREQS];
    if (!freqs) {
        run_end = DRIVER_FAILED;
        return;
    }
    RS232_send(SETUP_7300B);
    delay(0.25f);
    int n;
    RECORD1* recs = begin_sweep(list_file, freqs, &n);
    if (!recs) return;
    int done = 0;
    bool fetched = false;
    int notice = 0;
    for (int i = 0; i < n; i++) {
        // A new list after each batch the analyzer has measured.
        send_number(i == 0 || fetched ? "A3%dE\n" : "%dE\n", freqs[i]);
        KeyNotice(&notice);
        delay(0.11f);
        fetched = false;
        if (i - done == BATCH_7300B - 1) {
            if (PullingData(recs + done, BATCH_7300B - 1) < 0) return fail_sweep(recs, freqs);
            done += BATCH_7300B;
            fetched = true;
        }
    }
    // One request more than there are frequencies left: its answer is the
    // end record.
    if (!fetched && PullingData(recs + done, n - done) < 0) return fail_sweep(recs, freqs);
    finish_sweep(recs, freqs, n);
}

void RandomSweep2(const char* list_file) {
    auto* freqs = new (std::nothrow) int16_t[MAX_FREQS];
    if (!freqs) {
        run_end = DRIVER_FAILED;
        return;
    }
    int n;
    RECORD1* recs = begin_sweep(list_file, freqs, &n);
    if (!recs) return;
    locate(23, 2);
    tty_printf("%d freqs to measure at", n);
    RS232_send("A");
    int done = 0;
    bool fetched = false;
    int notice = 0;
    for (int i = 0; i < n; i++) {
        delay(0.09f);
        send_number("%dE", freqs[i]);
        KeyNotice(&notice);
        fetched = false;
        if (i - done == BATCH_7300 - 1) {
            if (PullingData2(recs + done, BATCH_7300 - 1) < 0) return fail_sweep(recs, freqs);
            done += BATCH_7300;
            fetched = true;
            locate(24, 2);
            tty_printf("Complete %d freqs.", i + 1);
            RS232_send("A");
        }
    }
    if (!fetched) {
        if (PullingData2(recs + done, n - done) < 0) return fail_sweep(recs, freqs);
        locate(24, 2);
        tty_printf("Complete measuring %d with frequencies.", n);
    }
    RS232_send("E");
    lineclr(23, 2, 40);
    lineclr(24, 2, 40);
    finish_sweep(recs, freqs, n);
}
