// Port information: rate, framing, modem lines and base address of COM1-COM4
// as the serial service reads them from the devices.
#include "portdiag/sports.h"

#include "console/dos_bios.h"
#include "platform/keyboard.h"
#include "serial/cport.h"

#include <cstdio>
#include <cstring>

ComPort cport1 = {0x3F8, PORT_COM1, 0};
ComPort cport2 = {0x2F8, PORT_COM2, 0};
ComPort cport3 = {0x3E8, PORT_COM3, 0};
ComPort cport4 = {0x2E8, PORT_COM4, 0};

namespace {

struct RATE {
    uint16_t divisor;
    int baud;
};
const RATE kRates[] = {
    {2304, 50},   {1536, 75},   {1047, 110},  {768, 150},  {384, 300},   {192, 600},
    {96, 1200},   {64, 1800},   {58, 2000},   {48, 2400},  {32, 3600},   {24, 4800},
    {16, 7200},   {12, 9600},   {6, 19200},   {3, 38400},
};
constexpr int kRateCount = sizeof kRates / sizeof kRates[0];

// By line-control bits 3-4.
const char* const kParity[] = {"None", " Odd", "None", "Even"};

constexpr int ATTR_INFO = ATTR_YELLOW_ON_BLUE;     // frame and labels
constexpr int ATTR_VALUE = ATTR_MAGENTA_ON_BLUE;   // what the ports report
constexpr int ATTR_TITLE = ATTR_GREEN_ON_BLUE;
constexpr int ATTR_PROMPT = ATTR_BWHITE_ON_BLUE;

const char* const kLabels[] = {
    "Port Address",        "Baud Rate",           "Parity",
    "Data Bits",           "Stop Bits",           "Carrier Detect (CD)",
    "Ring Indicator (RI)", "Data Set Ready (DSR)", "Clear to Send (CTS)",
};

ComPort* const kPorts[] = {&cport1, &cport2, &cport3, &cport4};

// Rows 16-17 name the device of each port that is not installed, so that the
// operator sees which path to set (KAVREN_COMn) or to check: two to a row,
// a long path by its end.
void show_missing_devices() {
    const int kSlot = 30, kPathMax = kSlot - 8;
    int shown = 0;
    for (int i = 0; i < 4; i++) {
        if (kPorts[i]->installed) continue;
        const char* path = ComDevice(kPorts[i]->code);
        // A device this user may not open is marked: it needs read and write
        // access (the group dialout), not another path.
        const char* mark = ComAccessDenied(kPorts[i]->code) ? " (no access)" : "";
        const size_t room = size_t(kPathMax) - strlen(mark);
        size_t len = strlen(path);
        char entry[48];
        if (len > room)
            snprintf(entry, sizeof entry, "COM%d: ...%s%s", i + 1, path + len - (room - 3), mark);
        else
            snprintf(entry, sizeof entry, "COM%d: %s%s", i + 1, path, mark);
        putstr(16 + shown / 2, 9 + kSlot * (shown % 2), entry, ATTR_INFO);
        shown++;
    }
}

}  // namespace

int findbaud(uint16_t divisor) {
    for (int i = 0; i < kRateCount; i++)
        if (kRates[i].divisor == divisor) return i;
    return -1;
}

void ComPort::initcheck() {
    COM_INFO info;
    installed = int16_t(ComProbe(code, &info) && info.present ? 1 : 0);
}

void ComPort::display(int row, int col) {
    COM_INFO info;
    if (!installed || !ComProbe(code, &info) || !info.present) {
        putstr(row, col, "UNKNOWN", ATTR_VALUE);
        return;
    }
    char buf[16];
    int rate = findbaud(info.divisor);
    if (rate >= 0) {
        // The kernel describes a real UART by its base address; a
        // pseudo-terminal or an adapter has none, and the cell stays empty.
        if (info.base) {
            snprintf(buf, sizeof buf, "%4Xh", info.base);
            putstr(row, col, buf, ATTR_VALUE);
        }
        snprintf(buf, sizeof buf, "%5d", kRates[rate].baud);
        putstr(row + 1, col, buf, ATTR_VALUE);
    }
    putstr(row + 2, col + 1, kParity[(info.lcr >> 3) & 3], ATTR_VALUE);
    int data_bits = (info.lcr & 3) + 5;
    snprintf(buf, sizeof buf, "%5d", data_bits);
    putstr(row + 3, col, buf, ATTR_VALUE);
    float stop = !(info.lcr & 0x04) ? 1.0f : data_bits == 5 ? 1.5f : 2.0f;
    snprintf(buf, sizeof buf, "%5.1f", stop);
    putstr(row + 4, col, buf, ATTR_VALUE);
    const uint8_t lines[] = {MS_DCD, MS_RI, MS_DSR, MS_CTS};
    for (int i = 0; i < 4; i++) putstr(row + 5 + i, col + 2, (info.msr & lines[i]) ? "Yes" : " No", ATTR_VALUE);
}

int ComInstalled(int port) { return port >= 0 && port < 4 ? kPorts[port]->installed : 1; }

void RS232Info() {
    save_scrn(5, 7, 15, 63);
    Vertical_Scroll(0, 5, 7, 14, 63, 0, ATTR_INFO);
    box2(5, 7, 14, 63, ATTR_INFO);
    putcstr(5, 7, 70, " COM Ports ", ATTR_TITLE);
    putstr(6, 32, "COM1:    COM2:    COM3:    COM4:", ATTR_INFO);
    for (int i = 0; i < 9; i++) putstr(7 + i, 9, kLabels[i], ATTR_INFO);
    putcstr(18, 7, 70, "Press RETURN to continue...", ATTR_PROMPT);
    for (int i = 0; i < 4; i++) kPorts[i]->display(7, 32 + 9 * i);
    show_missing_devices();
    while (readkey() != KEY_CODE_ENTER) {
    }
    rest_scrn();
}
