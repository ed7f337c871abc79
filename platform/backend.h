// The interface each display backend implements (terminal, headless).
// Internal to the platform layer.
#pragma once

struct ScreenBackend {
    void (*flush)();
    int (*ready)();
    int (*read)();
    int (*take)(int key);  // removes the first waiting `key`: 1, or 0 when none waits
    void (*drop_input)();
    void (*beep)();
    void (*suspend)();
    void (*resume)();
    void (*close)();
    bool (*colour)();  // whether colours are shown
};

extern const ScreenBackend terminal_backend;
extern const ScreenBackend headless_backend;

// The backend in use; the headless one until a terminal is opened.
const ScreenBackend*& current_backend();
