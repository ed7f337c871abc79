// The communication setup screen of the main menu.
#pragma once

int configuration();    // the setup screen; always 1
void ConfigHandler(int field);
void RefreshConfig();
// Clears the line under the main menu that says where Accept saved the setup.
void clear_setup_note();
