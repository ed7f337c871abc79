// 7300drv: the measurement driver that imputil starts for each measurement.
#include "driver/rs232exe.h"
#include "driver/terminal.h"

int main(int argc, char** argv) {
    driver_screen_open();
    int rc = rs232exe_main(argc, argv);
    driver_screen_close();
    return rc;
}
