// The complete computation: one subject from a log sweep through the fit to
// the volumes on one worksheet, and the list of the cases analysed.
#pragma once
#include <cstdint>
#include <list>
#include <string>

struct RECORD;

// One analysed case of the case list.
struct CASE_INFO {
    std::string case_id;
    int16_t gender = 0;  // 0 male, 1 female
    float height = 0, weight = 0;
    float recf = 0, ricf = 0;
    float vecf = 0, vtbw = 0, ffm = 0;
    int16_t fit_status = 0;
};

// The cases analysed in this run, in the order of their first analysis.
extern std::list<CASE_INFO> Clist;
extern int16_t show_flag;  // 1: the fit panel is shown

void DoAll();
int DoAllHandler(int field);
void RefreshInpSheet();
void show_fit_data();
void clear_fit_data();
void Insert_A_Case(const RECORD* record);
void Remove_Model_Data();
