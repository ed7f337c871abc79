// The C library picks its maths functions (exp, log, pow, sin, atan2 ...) at
// start-up by the processor's features: one variant for FMA with AVX2, one
// for AVX, one for SSE2, and floor and the like by SSE4.1. Each setting here
// makes a run pick as a processor without those features would, so a test
// runs the programs under each to see that the figures do not follow. Put
// before a command line: GLIBC_TUNABLES=<setting> program ...
#pragma once

inline const char* const kProcessorSettings[] = {
    // no AVX-512
    "glibc.cpu.hwcaps=-AVX512F,-AVX512DQ,-AVX512BW,-AVX512VL",
    // nor FMA and AVX2 (the AVX variants)
    "glibc.cpu.hwcaps=-AVX512F,-AVX512DQ,-AVX512BW,-AVX512VL,-FMA,-FMA4,-AVX2",
    // nor AVX and SSE4 (the SSE2 variants)
    "glibc.cpu.hwcaps=-AVX512F,-AVX512DQ,-AVX512BW,-AVX512VL,-FMA,-FMA4,-AVX2,-AVX,-SSE4_1,-SSE4_2",
};
