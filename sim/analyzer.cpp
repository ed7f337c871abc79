/*
 * Turns received bytes into commands, and commands into timed reply lines. analyzer_receive either
 * collects a line for command_7300b or feeds byte_7300 one byte at a time; both change the mode,
 * frequencies and list kept in SIM_ANALYZER. Readings come from measure and pass through reply,
 * which numbers them, applies the faults and appends the pieces to the caller's vector. Nothing
 * here waits or writes: times are worked out from the `now` passed in. analyzer_init has to run
 * first, because command handling reads the options through the pointer it stores.
 */
#include "sim/analyzer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

std::string reply_7300b(int khz, const READING& m) {
    char line[128];
    // The letter follows its number: 50 kHz with Z 812.5 starts "   50KHz    812.50Z". reply
    // searches for the capital X to spoil or cut a line, so that letter may occur only once.
    snprintf(line, sizeof line, "%5dKHz %9.2fZ %9.2fR %9.2fX %9.2fP\r", khz, m.z, m.r, m.x, m.p);
    return line;
}

std::string reply_7300(int khz, const READING& m) {
    char line[128];
    snprintf(line, sizeof line, "%4dKHz R%+9.2f X%+9.2f Z%+9.2f P%+7.2f\r", khz, m.r, m.x, m.z, m.p);
    return line;
}

namespace {

bool hits(int at, int n) { return at == 0 || at == n; }

// Point `at` of a list of `count` (a single reading is 0 of 1).
READING measure(SIM_ANALYZER* a, int khz, int at = 0, int count = 1) {
    const auto& z = a->opt->zero;
    if (khz == 0 || std::find(z.begin(), z.end(), khz) != z.end()) return READING{0, 0, 0, 0};
    return tissue_reading(a->opt->tissue, a->opt->artefacts, khz, at, count, a->rng);
}

// Sends one reply line at `ready`, with the faults that the reply's number
// calls for.
void reply(SIM_ANALYZER* a, int khz, const READING& m, double ready, std::vector<SIM_SEND>* out) {
    const SIM_OPTIONS& o = *a->opt;
    // Counted before the faults are checked, so a swallowed reply still uses up a number: with
    // silent_from 2 and stop_at 4, reply 1 is sent, 2 and 3 are dropped and 4 stops the analyzer.
    int n = ++a->replies;
    if (o.stop_at && n >= o.stop_at) {
        a->stopped = true;
        return;
    }
    if (o.silent_from && n >= o.silent_from) return;
    std::string line = o.model == SIM_7300B ? reply_7300b(khz, m) : reply_7300(khz, m);
    if (hits(o.malformed_at, n)) {
        // The reactance's letter goes missing.
        size_t at = line.find('X');
        if (at != std::string::npos) line[at] = ' ';
    }
    if (hits(o.truncate_at, n)) {
        // The line breaks off, before the phase unless an offset is given;
        // no line end follows.
        size_t at = o.model == SIM_7300B ? line.rfind('X') : line.find('P');
        // The cap of one below the length drops the carriage return even for a large offset. By
        // default a 53-character 7300B line keeps 41, through the X; if the malformed fault has
        // blanked that X, only the carriage return goes.
        if (o.truncate_offset >= 0)
            line.resize(std::min(size_t(o.truncate_offset), line.size() - 1));
        else if (at == std::string::npos)
            line.pop_back();
        else
            line.resize(o.model == SIM_7300B ? at + 1 : at);
    }
    if (hits(o.late_at, n)) ready += o.late_by;
    if (hits(o.split_at, n)) {
        // Splits the line as already spoiled or cut; a full 53-character 7300B line gives 26 and
        // 27. An offset past the end leaves the second part empty.
        size_t half = o.split_offset >= 0 ? std::min(size_t(o.split_offset), line.size())
                                          : line.size() / 2;
        out->push_back({ready, line.substr(0, half)});
        out->push_back({ready + o.split_pause, line.substr(half)});
        return;
    }
    out->push_back({ready, line});
}

void reply_reading(SIM_ANALYZER* a, int khz, double now, std::vector<SIM_SEND>* out) {
    reply(a, khz, measure(a, khz), now + a->opt->reply_time, out);
}

void close_list(SIM_ANALYZER* a, double now) {
    a->list_open = false;
    a->mode = SIM_ANALYZER::LIST;
    a->measured.clear();
    int count = int(a->list.size());
    // The whole list is measured here, in order, so rewinding it later repeats the same values
    // instead of measuring again.
    for (int k = 0; k < count; k++) a->measured.push_back(measure(a, a->list[k], k, count));
    a->list_ready = now + a->opt->measure_time * double(a->list.size());
    a->list_next = 0;
}

// The record of a measured list at `list_next`, or the end record past the
// last one.
void reply_list_record(SIM_ANALYZER* a, double now, std::vector<SIM_SEND>* out) {
    // With the default times, a list of 10 closed at 0 s is ready at 0.2 s: a request at 0.05 s is
    // answered at 0.2 s, one at 0.21 s at 0.23 s.
    double ready = std::max(now + a->opt->reply_time, a->list_ready);
    if (a->list_next < a->list.size()) {
        size_t k = a->list_next++;
        reply(a, a->list[k], a->measured[k], ready, out);
    } else {
        reply(a, 0, READING{0, 0, 0, 0}, ready, out);
    }
}

// "S50E", "W5E500E", "12E": the numbers of a 7300 command.
std::vector<int> numbers(const std::string& s) {
    std::vector<int> v;
    const char* p = s.c_str();
    while (*p) {
        if (isdigit((unsigned char)*p)) {
            char* end;
            long n = strtol(p, &end, 10);
            v.push_back(int(n));
            p = end;
        } else {
            p++;
        }
    }
    return v;
}

// The 7300B dialect: one command per line.
void command_7300b(SIM_ANALYZER* a, const std::string& c, double now, std::vector<SIM_SEND>* out) {
    if (c.empty()) return;
    if (c[0] == 'B') return;  // set-up, nothing to answer
    // The digit after the A is the type and the frequency follows it: "A150E" is type 1 at 50 kHz.
    if (c.size() > 3 && c[0] == 'A' && isdigit((unsigned char)c[2]) && c.back() == 'E') {
        int f = atoi(c.c_str() + 2);
        switch (c[1]) {
        case '1': a->mode = SIM_ANALYZER::SINGLE; a->freq = f; break;
        case '0': a->mode = SIM_ANALYZER::CONTINUOUS; a->freq = f; break;
        case '2': {
            size_t e = c.find('E', 2);
            // "A25E500E" gives 5 and 500 kHz; without a second number the previous mode stays in
            // force.
            if (e + 1 >= c.size() || !isdigit((unsigned char)c[e + 1])) break;
            a->mode = SIM_ANALYZER::DUAL;
            a->freq = f;
            a->freq2 = atoi(c.c_str() + e + 1);
            a->dual_next = 0;
            break;
        }
        case '3':
            a->list_open = true;
            a->list.assign(1, f);
            break;
        default: break;
        }
        return;
    }
    if (isdigit((unsigned char)c[0]) && c.back() == 'E') {
        if (!a->list_open) return;
        int f = atoi(c.c_str());
        if (f == 0)
            close_list(a, now);
        else
            a->list.push_back(f);
        return;
    }
    if (c == "D@") {
        switch (a->mode) {
        case SIM_ANALYZER::SINGLE:
        case SIM_ANALYZER::CONTINUOUS: reply_reading(a, a->freq, now, out); break;
        case SIM_ANALYZER::DUAL:
            a->dual_next = 1;
            reply_reading(a, a->freq, now, out);
            break;
        case SIM_ANALYZER::LIST:
            a->list_next = 0;
            reply_list_record(a, now, out);
            break;
        default: break;
        }
        return;
    }
    if (c == "I@") {
        // The second reading is given once per D@: a further I@ finds dual_next back at 0 and gets
        // no answer.
        if (a->mode == SIM_ANALYZER::DUAL && a->dual_next == 1) {
            a->dual_next = 0;
            reply_reading(a, a->freq2, now, out);
        } else if (a->mode == SIM_ANALYZER::LIST) {
            reply_list_record(a, now, out);
        }
        return;
    }
    if (c == "@") {
        if (a->mode == SIM_ANALYZER::SINGLE || a->mode == SIM_ANALYZER::CONTINUOUS)
            reply_reading(a, a->freq, now, out);
        return;
    }
}

// The 7300 dialect: commands run together without line ends. `cmd` holds
// the command begun so far; the byte either completes it or extends it.
void byte_7300(SIM_ANALYZER* a, char c, double now, std::vector<SIM_SEND>* out) {
    std::string& s = a->cmd;
    if (s.empty()) {
        switch (c) {
        case 'S':
        case 'W':
        case 'Y': s = c; return;
        // Acts on the letter alone and leaves cmd empty, so the digits that follow form commands
        // of their own: "A5E50E0E" lists 5 and 50, then closes the list.
        case 'A':
            a->list_open = true;
            a->list.clear();
            return;
        case 'E':  // end of the whole sweep
            a->list_open = false;
            return;
        case '@':
            if (a->mode == SIM_ANALYZER::SINGLE) reply_reading(a, a->freq, now, out);
            return;
        case 'N':
            if (a->mode == SIM_ANALYZER::DUAL) {
                int f = a->dual_next ? a->freq2 : a->freq;
                a->dual_next ^= 1;
                reply_reading(a, f, now, out);
            } else if (a->mode == SIM_ANALYZER::LIST) {
                reply_list_record(a, now, out);
            }
            return;
        default:
            if (isdigit((unsigned char)c)) s = c;
            return;
        }
    }
    if (s == "Y") {
        s.clear();
        if (c != '@') {
            byte_7300(a, c, now, out);  // not "Y@": the byte begins a command of its own
            return;
        }
        if (a->mode == SIM_ANALYZER::LIST) {
            a->list_next = 0;
            reply_list_record(a, now, out);
        }
        return;
    }
    if (isdigit((unsigned char)c)) {
        s += c;
        return;
    }
    if (c != 'E') {
        // The command broke off; the byte may begin the next one.
        s.clear();
        // cmd is empty by now, so the nested call takes the switch above and goes no deeper. After
        // "S5@" the S5 is lost and the @ is handled as a request.
        byte_7300(a, c, now, out);
        return;
    }
    s += c;
    std::vector<int> n = numbers(s);
    if (s[0] == 'S') {
        if (n.empty()) return;
        a->mode = SIM_ANALYZER::SINGLE;
        a->freq = n[0];
        s.clear();
    } else if (s[0] == 'W') {
        if (n.size() < 2) return;  // the second frequency follows
        a->mode = SIM_ANALYZER::DUAL;
        a->freq = n[0];
        a->freq2 = n[1];
        a->dual_next = 0;
        s.clear();
    } else {
        int f = n.empty() ? 0 : n[0];
        // Cleared before the list check, so that a number sent outside a list does not stay in cmd
        // and run into the next command.
        s.clear();
        if (!a->list_open) return;
        if (f == 0)
            close_list(a, now);
        else
            a->list.push_back(f);
    }
}

}  // namespace

// The options are referenced, not copied, so `opt` has to outlive the analyzer. In IDLE mode,
// requests for readings get no answer.
void analyzer_init(SIM_ANALYZER* a, const SIM_OPTIONS* opt) {
    *a = SIM_ANALYZER{};
    a->opt = opt;
    a->rng.seed(opt->seed);
    a->mode = SIM_ANALYZER::IDLE;
}

void analyzer_receive(SIM_ANALYZER* a, char c, double now, std::vector<SIM_SEND>* out) {
    if (a->stopped) return;
    if (a->opt->model == SIM_7300B) {
        // Either character ends a command; after CR LF the second one yields an empty command,
        // which command_7300b ignores.
        if (c == '\n' || c == '\r') {
            std::string cmd;
            cmd.swap(a->cmd);
            command_7300b(a, cmd, now, out);
        } else if (a->cmd.size() < 80) {
            // Characters past the 80th are dropped, and the command still runs on the first 80.
            a->cmd += c;
        }
        return;
    }
    byte_7300(a, c, now, out);
}

// Mode, list and reply count stay as they are.
void analyzer_garble(SIM_ANALYZER* a) { a->cmd.clear(); }
