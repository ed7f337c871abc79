// Where 7300drv draws: the operator's terminal, or the headless screen when
// it runs without one.
#pragma once

void driver_screen_open();
void driver_screen_close();
