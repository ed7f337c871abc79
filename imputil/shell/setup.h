// The communication setup screen of the main menu.
#pragma once

int configuration();    // the setup screen; always 1
void ConfigHandler(int field);
void RefreshConfig();
