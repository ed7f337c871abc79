// The sizes of the fitting engine's tables, for the engine's headers.
#pragma once

constexpr int MAX_POINTS = 550;     // per-point arrays: the index admits up to 549 points
constexpr int NUM_CANDIDATES = 81;  // one search grid: 3 levels of 4 parameters
constexpr int MAX_HISTORY = 15;     // fit stages kept; at most 13 occur (12 removals)
constexpr int NUM_SLOTS = 5;        // removal candidates in slots 1..4 (slot 0 unused)
