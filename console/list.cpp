// The doubly linked list of short texts behind the list dialogs.
#include "console/list.h"

#include <cstring>
#include <new>

// Owns its nodes, keeps them in the order they were added and walks them with one shared cursor,
// cur.
LIST::~LIST() {
    while (first) {
        LIST_ATOM* n = first->next;
        delete first;
        first = n;
    }
}

void LIST::add(const char* text) {
    auto* a = new (std::nothrow) LIST_ATOM;
    if (!a) return;
    strncpy(a->text, text, sizeof a->text - 1);
    a->text[sizeof a->text - 1] = 0;
    a->prev = a->next = nullptr;
    if (!first) {
        // Only the first text sets the cursor; later additions leave it alone.
        first = cur = a;
        return;
    }
    LIST_ATOM* last = first;
    while (last->next) last = last->next;
    last->next = a;
    a->prev = last;
}

const char* LIST::top() {
    cur = first;
    return cur ? cur->text : nullptr;
}

const char* LIST::next() {
    // At the end the cursor stays on the last node, so current() still works after a null.
    if (!cur || !cur->next) return nullptr;
    cur = cur->next;
    return cur->text;
}

const char* LIST::prev() {
    if (!cur || !cur->prev) return nullptr;
    cur = cur->prev;
    return cur->text;
}
