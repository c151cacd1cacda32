#pragma once

// Registers the interface's console commands (the options' counters, gamma, the trees'
// switches, quitting, hiding the interface) once; later calls do nothing.
void OruRegisterUIConsoleCommands();
