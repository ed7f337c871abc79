// A doubly linked list of short texts (at most 14 characters each), used by
// the list dialogs.
#pragma once

struct LIST_ATOM {
    char text[15];
    LIST_ATOM* prev;
    LIST_ATOM* next;
};

class LIST {
public:
    LIST() = default;
    LIST(const LIST&) = delete;
    LIST& operator=(const LIST&) = delete;
    ~LIST();
    void add(const char* text);
    const char* top();
    const char* next();
    const char* prev();
    const char* current() const { return cur ? cur->text : nullptr; }
    // The current node's text for editing in place (at most 14 characters).
    char* current_text() { return cur ? cur->text : nullptr; }

private:
    LIST_ATOM* first = nullptr;
    LIST_ATOM* cur = nullptr;
};
