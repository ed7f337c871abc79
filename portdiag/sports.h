// The four serial ports as portdiag knows them: whether each was found at
// start-up, and the port information screen.
#pragma once
#include <cstdint>

struct ComPort {
    uint16_t base;      // COM base address: 0x3F8, 0x2F8, 0x3E8, 0x2E8
    uint16_t code;      // the serial service's port code
    int16_t installed;  // 1 when the port was found at start-up

    // Decides whether the port is installed: its device exists and is a tty.
    void initcheck();
    // Fills one column of the information screen from (row, col) down.
    void display(int row, int col);
};

extern ComPort cport1, cport2, cport3, cport4;

// Index of a divisor in the rate table, -1 when it is not there.
int findbaud(uint16_t divisor);
// The installed flag of port 0-3; 1 for any other index.
int ComInstalled(int port);
// The port information screen; Enter leaves it.
void RS232Info();
