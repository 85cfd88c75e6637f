#pragma once
#include <QString>

// The program's home for settings, downloads and the tariff data, always ending with "/".
// Fixed once before any window exists: $KALVENTO_HOME when set; else the executable's directory
// when it holds data/de and is writable (portable install); else the per-user data directory,
// seeded from the installed demo data on first use.
QString ProgramDir();
// "data/de" below ProgramDir, without a trailing separator.
QString DataDir();
// Fixes the program directory explicitly (command-line --home, tests). A missing trailing
// separator is added.
void SetProgramDir(const QString& dir);
// Computes the program directory from the environment and the running executable.
void InitProgramDir();
