// A scripted analyzer at the far end of the in-memory line: it answers both
// dialects the way the instrument does, with readings that follow from the
// frequency, and can be told to fall silent, garble a reply or hang up.
#pragma once
#include "platform/clock.h"
#include "serial/cport.h"
#include "serial/memport.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct FakeReading {
    float r, x, z, p;
};

inline FakeReading fake_reading(int freq) {
    return {1000.0f - freq * 0.5f, -(freq * 0.25f), 1100.0f - freq * 0.5f, freq * 0.01f + 1.0f};
}

class FakeAnalyzer {
public:
    explicit FakeAnalyzer(bool b_dialect, uint16_t port = PORT_COM1) : b_(b_dialect), port_(port) {
        memport_on_sent(port_, [this](const std::string& run) { on_run(run); });
    }
    ~FakeAnalyzer() { memport_on_sent(port_, nullptr); }

    // Faults, counted over reply lines from 1.
    int silent_from = 0;     // no reply from this one on
    int malformed_at = 0;    // this reply lacks its "P"
    int hang_up_at = 0;      // the line goes down instead of this reply
    uint32_t reply_after = 2;  // ticks between request and reply
    // Called after each reply has been scheduled, with its number.
    std::function<void(int)> after_reply;
    // Called with each command as it arrives (a 7300B command without its LF).
    std::function<void(const std::string&)> on_command;

    int replies = 0;
    std::vector<std::string> commands;

private:
    void on_run(const std::string& run) {
        if (b_) {
            pending_ += run;
            size_t nl;
            while ((nl = pending_.find('\n')) != std::string::npos) {
                command(pending_.substr(0, nl));
                pending_.erase(0, nl + 1);
            }
        } else {
            command(run);
        }
    }

    void command(const std::string& c) {
        commands.push_back(c);
        if (on_command) on_command(c);
        if (b_)
            command_b(c);
        else
            command_7300(c);
    }

    static int num(const std::string& c, size_t from) { return atoi(c.c_str() + from); }

    void command_b(const std::string& c) {
        if (c == "D@") {
            if (list_measured_) {
                queue_ = measured_;
                next_from_queue();
            } else {
                queue_ = {dual_.begin(), dual_.end()};
                if (queue_.empty()) queue_ = {single_};
                next_from_queue();
            }
        } else if (c == "I@") {
            next_from_queue();
        } else if (c == "@") {
            reply(single_);
        } else if (c.rfind("A0", 0) == 0 || c.rfind("A1", 0) == 0) {
            single_ = num(c, 2);
        } else if (c.rfind("A2", 0) == 0) {
            dual_ = {num(c, 2), num(c, c.find('E') + 1)};
        } else if (c.rfind("A3", 0) == 0) {
            list_ = {num(c, 2)};
            list_measured_ = false;
        } else if (c == "0E") {
            measure_list();
        } else if (!c.empty() && c[0] >= '1' && c[0] <= '9') {
            list_.push_back(num(c, 0));
        }
    }

    void command_7300(const std::string& c) {
        if (c.empty()) return;
        if (c == "@") {
            reply(single_);
        } else if (c == "N") {
            next_from_queue();
        } else if (c == "Y@") {
            queue_ = measured_;
            next_from_queue();
        } else if (c == "A") {
            list_.clear();
        } else if (c == "0E") {
            measure_list();
        } else if (c == "E") {
        } else if (c[0] == 'S') {
            single_ = num(c, 1);
        } else if (c[0] == 'W') {
            dual_ = {num(c, 1), num(c, c.find('E') + 1)};
            // Each "N" gives the first and then the second reading, again
            // and again.
            queue_.clear();
            dual_mode_ = true;
        } else if (c[0] >= '1' && c[0] <= '9') {
            list_.push_back(num(c, 0));
        }
        if (dual_mode_ && queue_.empty()) queue_ = {dual_.begin(), dual_.end()};
    }

    void measure_list() {
        measured_ = {list_.begin(), list_.end()};
        measured_.push_back(0);  // the end record
        list_measured_ = true;
        dual_mode_ = false;
    }

    void next_from_queue() {
        if (queue_.empty()) return;  // nothing measured: no answer
        int f = queue_.front();
        queue_.pop_front();
        reply(f);
    }

    void reply(int freq) {
        int n = ++replies;
        if (silent_from && n >= silent_from) return;
        if (hang_up_at && n == hang_up_at) {
            memport_hang_up(port_);
            return;
        }
        FakeReading v = freq ? fake_reading(freq) : FakeReading{0, 0, 0, 0};
        char line[128];
        if (b_)
            snprintf(line, sizeof line, "%dKHz %7.2fZ %7.2fR %7.2fX %6.2fP\r", freq, v.z, v.r, v.x, v.p);
        else
            snprintf(line, sizeof line, "%dKHz R %+7.2f X %+7.2f Z %+7.2f P %+6.2f\r", freq, v.r, v.x, v.z,
                     v.p);
        std::string text = line;
        if (malformed_at && n == malformed_at) text.erase(text.find('P'), 1);
        memport_deliver(port_, text, reply_after);
        if (after_reply) after_reply(n);
    }

    bool b_;
    uint16_t port_;
    std::string pending_;
    int single_ = 0;
    std::vector<int> dual_;
    bool dual_mode_ = false;
    std::vector<int> list_;
    std::deque<int> measured_;
    bool list_measured_ = false;
    std::deque<int> queue_;
};
