// A growable array of pointers. The holder owns what the pointers point to.
#pragma once
#include <cstdint>

// The most pointers an array holds: its counts are 16-bit and it grows by
// 200 at a time.
constexpr int PTRS_MAX = 32600;

class PtrsArray {
public:
    PtrsArray() = default;
    PtrsArray(const PtrsArray&) = delete;
    PtrsArray& operator=(const PtrsArray&) = delete;
    ~PtrsArray() { delete[] block; }
    int Add(void* p);  // 1 stored, 0 out of memory
    void* operator[](int i) const { return block[i]; }
    int16_t count = 0;
    int16_t capacity = 0;
    void** block = nullptr;
};
