// The single-case form: one subject's identifier, gender, height, weight,
// Recf and Ricf, its predictions with the coefficients of "coeff.dat", the
// volume-file line and the printed report. The subject is input_sheet[0]
// with its predictions in predict[0].
#pragma once
#include <cstdint>
#include <string>

void Single_Record_Cal();
int SingleCaseHandler(int item);
void RefreshDataRecord();
void Save_Data();
void print_vol_info();
void put_dash(int16_t row, int16_t col, int16_t count);

// The volume-file line of the subject (LF-ended) with the delimiter d.
std::string Single_Case_Line(char d);
