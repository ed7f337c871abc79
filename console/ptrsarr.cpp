// The growable pointer array of the file viewer and the data editor.
#include "console/ptrsarr.h"

#include "console/dos_bios.h"
#include "platform/teletype.h"

#include <cstdint>
#include <new>

int PtrsArray::Add(void* p) {
    if (count == capacity) {
        // The counts are 16-bit: a block that would outgrow them is treated
        // like a block that cannot be had.
        void** grown = capacity + 200 > PTRS_MAX ? nullptr : new (std::nothrow) void*[capacity + 200];
        if (!grown) {
            locate(23, 0);
            tty_write("Out of memory...");
            return 0;
        }
        for (int i = 0; i < capacity; i++) grown[i] = block[i];
        for (int i = capacity; i < capacity + 200; i++) grown[i] = nullptr;
        delete[] block;
        block = grown;
        capacity = int16_t(capacity + 200);
    }
    block[count++] = p;
    return 1;
}
