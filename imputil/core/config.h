// The run's configuration record and its settings file "KAVREN.CFG".
#pragma once
#include <cstdint>

struct CONFIG_STRUCT {
    int16_t model;       // 0 = 7300, 1 = 7300B
    int16_t host_port;   // 0 = COM1, 1 = COM2
    int16_t baud_index;  // 0 = 19200, 1 = 9600, 2 = 4800, 3 = 2400, 4 = 1200
    int16_t delimiter;   // 0 = SPACE, 1 = TAB, 2 = COMMA
    int16_t printer;     // 0 = LPT1, 1 = LPT2, 2 = LPT3
    char data_file[80];    // measurement data file results are saved to
    char volume_file[80];  // single-case volume file
    char case_number[80];  // case number written before each measurement
};

extern CONFIG_STRUCT Deft_Conf;
extern const CONFIG_STRUCT Default_Conf;  // the built-in defaults
extern const char config_file[];          // "KAVREN.CFG"

int Load_New_Config();  // 1 read, -1 cannot be opened
int Save_New_Config();  // 1 written, 0 could not be written

// The 7300 runs only at 2400 and 1200 baud: a faster rate becomes 2400.
void keep_7300_rate(CONFIG_STRUCT* c);

// Separator character of the measurement data file for a delimiter index.
char delimiter_char(int delimiter);
