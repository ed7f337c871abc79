// The coefficient editor: the eight coefficients of "coeff.dat" on one
// screen, saving them (with a numbered backup of the file overwritten),
// viewing the coefficient files of the directory and replacing
// "coeff.dat" by one of them.
#pragma once
#include <cstdint>

#include "imputil/files/util.h"


// One node of a coefficient-file list.
struct list {
    char name[13];
    list* prev;
    list* next;
};

extern float coeff_edit[8];  // male/female pECF, pICF, dECF, dICF
extern int16_t coeff_changed;

void EditCoeffData();
void CoeffDeftHandler(int item);
void RefreshCoeffs();
void ReadCoeffFile();
void SavingCoeffData(const char* name);
void SaveCoeffFile();

// Copies the file to the next of its numbered backups base.bk0 .. base.bk9
// (the one after the most recent). 1 copied, 0 failed.
int16_t Make_Backup(const char* name);

// A heap copy (new[]) of the listed name (files of dir) with the latest file
// time; the first of equal times wins. Null for an empty list.
char* MostRecentFilename(const NAME_LIST& names, const char* dir = "");

// The valid coefficient files of the current directory in directory order;
// the caller releases the nodes with Free_Coeff_List. Null when none.
list* Coeff_File_List();  // returns the last node
void Free_Coeff_List(list* last);

void View_Coeff_File();
void Viewing(list* last);
// Shows the file's date, time and lines; the key that closed it (ESC, Up or
// Down), ESC when the file cannot be opened.
int PullupCoeffFile(const char* name);
// true when "coeff.dat" was replaced (the operator confirmed a file).
bool ReplaceCoeffFile();
