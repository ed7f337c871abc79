// Work files of the complete computation, its case list and the save of it.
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
// Empties the case list.
void Remove_Model_Data();

void clean_model_files();  // empties "7300.mod" and "7300.mdl"
void clean_data_file();    // empties "7300.DAT" and "7300.TMP"
// "7300.mod" and "7300.mdl" as files of their own (what stood in their place
// removed), their content kept, before the fit appends to them.
void claim_model_files();

// Writes the record as the only line of an input sheet at path: 1 written,
// 0 when it could not be (told to the operator).
int Store_Single_Record(const char* path, const RECORD* record);
// The save screen of the case list.
void Save_Model_Data();
// Writes the tagged cases (one byte per case) to the case spreadsheet after
// asking for its name: 1 written, 0 cancelled or failed (told).
int Saving_Model_Data(const char* name, const uint8_t* tags, int count);
