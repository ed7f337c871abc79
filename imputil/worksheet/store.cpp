#include "imputil/worksheet/store.h"

#include "platform/dosfs.h"

#include <cstdio>

namespace {

void empty_file(const char* name) {
    if (FILE* f = dos_fopen(name, "w")) fclose(f);
}

}  // namespace

void clean_model_files() {
    empty_file("7300.mod");
    empty_file("7300.mdl");
}

void clean_data_file() {
    empty_file("7300.DAT");
    empty_file("7300.TMP");
}
