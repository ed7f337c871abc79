// The headless screen: what tests (and batch commands) use instead of a
// terminal. Keys come from a queue; the screen is read back cell by cell.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// Selects the headless backend, blanks video memory (attribute 7), empties
// the key queue, clears the beep count and the idle hook.
void headless_reset();

void headless_keys(std::initializer_list<int> keys);
void headless_key(int key);
void headless_type(const char* text);  // each character as its key
int headless_pending();                 // keys still queued

// Called when a key is read and the queue is empty: returns the key to use
// (it may look at the screen first). Without a hook an empty queue is a test
// fault: the program is stopped with a message.
void headless_on_idle(std::function<int()> hook);
// Called when the program tests for a waiting key and none is queued; it may
// queue keys (to stop a continuous run, say).
void headless_on_poll(std::function<void()> hook);

// Reading the screen back.
uint8_t screen_char(int row, int col);
uint8_t screen_attr(int row, int col);
std::string screen_row(int row);                // 80 CP437 bytes
std::string screen_text(int row, int col, int n);  // n CP437 bytes
std::string screen_row_utf8(int row);           // for messages
std::string screen_dump();                      // 25 rows of UTF-8 text
int headless_beeps();
// Whether the headless screen stands for a terminal that shows colours
// (screen_has_colour); headless_reset makes it one that does.
void headless_colour(bool shown);
