#pragma once

// Registers the interface's console commands (the options' counters, quitting, hiding the
// interface) once; later calls do nothing.
void OruRegisterUIConsoleCommands();
