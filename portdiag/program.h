// portdiag: the title, the main menu and the cable connection test.
#pragma once

// The whole program: title, start-up check of the ports, the main menu.
void portdiag_run();
void title();
// Runs the item; always 0, so that the menu stays open.
int MainMenuHandler(int item);
// Tries every installed port at every cable-test rate until the analyzer
// answers; ESC stops it.
void CableTesting();
