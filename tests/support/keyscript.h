// Keys for a screen under test, handed out one at a time when the screen
// reads one, with checks of the screen in between. The key queue stays
// empty, so dialogs that drop pending keys drop nothing of the script.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "platform/headless.h"
#include "platform/keyboard.h"

class KeyScript {
public:
    KeyScript& key(int k) {
        steps_.push_back({k, nullptr});
        return *this;
    }
    KeyScript& keys(std::initializer_list<int> ks) {
        for (int k : ks) key(k);
        return *this;
    }
    KeyScript& type(const char* text) {
        while (*text) key((unsigned char)*text++);
        return *this;
    }
    // Runs when the screen asks for the next key at this point.
    KeyScript& check(std::function<void()> f) {
        steps_.push_back({0, std::move(f)});
        return *this;
    }
    // Keys to use before the rest of the script (for a check that decides).
    void push_now(int k) { steps_.push_front({k, nullptr}); }

    void install() {
        headless_on_idle([this]() -> int {
            while (!steps_.empty()) {
                Step s = steps_.front();
                steps_.pop_front();
                if (!s.check) return s.key;
                s.check();
            }
            // The screen wants more than the script has: leave it with ESC.
            if (++overrun_ == 1) ADD_FAILURE() << "key script ran out\n" << screen_dump();
            if (overrun_ > 100) abort();
            return KEY_CODE_ESC;
        });
    }
    bool done() const { return steps_.empty() && overrun_ == 0; }

private:
    struct Step {
        int key;
        std::function<void()> check;
    };
    std::deque<Step> steps_;
    int overrun_ = 0;
};
