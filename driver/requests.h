// The analyzer's request strings that more than one program sends: 7300drv's
// procedures and portdiag's cable test ask the 7300B for a reading with the
// same bytes (library kv_reply, with the request and reply of rs232.h).
#pragma once

// A single 7300B reading at the frequency given (%d kHz), and the request
// that fetches the reading it made.
constexpr const char* B_SINGLE_READING = "A1%dE\n";
constexpr const char* B_FETCH_READING = "@\n";
