#pragma once

// Registers the console's save, load and journal commands once; later calls do nothing.
void OruRegisterSaveCommands();
