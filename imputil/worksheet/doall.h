// The complete computation: one subject from a log sweep through the fit to
// the volumes on one worksheet, whose cases join the case list of store.h.
#pragma once
#include <cstdint>

struct RECORD;

extern int16_t show_flag;  // 1: the fit panel is shown

void DoAll();
int DoAllHandler(int field);
void RefreshInpSheet();
void show_fit_data();
void clear_fit_data();
void Insert_A_Case(const RECORD* record);
