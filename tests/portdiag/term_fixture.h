// Runs the terminal on the memory lines: a script of steps, each taken when
// the terminal has nothing left to do (everything that arrived is shown and
// no key waits); after the last step, Alt-X.
#pragma once
#include "portdiag_fixture.h"

#include "platform/keyboard.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TermTest : public PortdiagTest {
protected:
    // A step is done when it returns true; until then it is asked again at
    // the next idle moment.
    using Step = std::function<bool()>;

    void run(std::vector<Step> steps) {
        size_t next = 0;
        headless_on_poll([&] {
            if (!idle()) return;
            if (next < steps.size()) {
                if (steps[next]()) next++;
            } else {
                headless_key(KEY_CODE_ALT_X);
            }
        });
        term_main();
        headless_on_poll(nullptr);
    }

    static bool idle() {
        for (uint16_t c : {PORT_COM1, PORT_COM2, PORT_COM3, PORT_COM4})
            if (memport_pending(c)) return false;
        return ComLenRx() == 0;
    }

    static Step deliver(const std::string& bytes, uint16_t port = PORT_COM1) {
        return [=] {
            memport_deliver(port, bytes);
            return true;
        };
    }
    static Step key(int k) {
        return [=] {
            headless_key(k);
            return true;
        };
    }
    static Step wait_ticks(uint32_t n) {
        auto until = std::make_shared<int64_t>(-1);
        return [=] {
            if (*until < 0) *until = int64_t(clock_ticks()) + n;
            return int64_t(clock_ticks()) >= *until;
        };
    }
    static Step at(std::function<void()> look) {
        return [=] {
            look();
            return true;
        };
    }
    // The screen and terminal cursor as they were at that step.
    struct Seen {
        std::vector<std::string> rows;
        std::vector<std::string> attrs;
        int row = -1, col = -1;
    };
    static Step capture(Seen* s) {
        return at([s] {
            s->rows.clear();
            s->attrs.clear();
            for (int r = 0; r < 25; r++) {
                std::string t = screen_row(r), a;
                s->rows.push_back(t.erase(t.find_last_not_of(' ') + 1));
                for (int c = 0; c < 80; c++) a += char(screen_attr(r, c));
                s->attrs.push_back(a);
            }
            s->row = term_row;
            s->col = term_col;
        });
    }
};
