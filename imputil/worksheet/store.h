// Work files of the complete computation that are emptied between runs.
#pragma once

void clean_model_files();  // empties "7300.mod" and "7300.mdl"
void clean_data_file();    // empties "7300.DAT" and "7300.TMP"
