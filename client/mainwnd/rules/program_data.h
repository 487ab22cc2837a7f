#pragma once
// The program's data sections as the program starts them: the initialisers register every section
// (the first registration migrates what it can at once), the configuration step migrates the rest
// and reads the settings, and the data step loads the stores through their accessors. Each section
// is loaded once: one that a migration loaded is not loaded again.

// Settings, cards, categories, batch-dial tasks, call log and recordings, in that order.
void RegisterProgramDataSections();
// The data step's stores: cards, call log, recordings.
void LoadProgramData();
