// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The program's home for settings, downloads and the tariff data, always ending with "/".
// Fixed once before any window exists: $KALVENTO_HOME when set; else the executable's directory
// when it holds data/de and is writable (portable install); else the per-user data directory.
// A new $KALVENTO_HOME or per-user directory is seeded from the installed demo data.
QString ProgramDir();
// "data/de" below ProgramDir, without a trailing separator.
QString DataDir();
// Fixes the program directory explicitly (command-line --home, tests). A missing trailing
// separator is added.
void SetProgramDir(const QString& dir);
// The prefix of the installation an executable in appDir belongs to: appDir without its tail
// bin/ (the program) or libexec/kalvento/ (the helpers); empty for any other directory (a build, a
// portable copy). The prefix is found at run time, so one build serves every prefix.
QString InstallPrefixOf(const QString& appDir);
// The directory of the running executable, also before an application object exists (on Linux,
// from /proc/self/exe); empty where it cannot be told.
QString ExecutableDir();
// Where the running executable finds the installed demo data set; empty when there is none.
QString InstalledDemoDataDir();
// Where the installation the running executable belongs to keeps the README and the descriptions
// of the data and JSON formats; the package's place (/usr) for a build or a portable copy.
QString InstalledDocDir();
// Copies the demo data set in demoDir into programDir/data/de when that is missing or empty
// (a new per-user directory, an empty KALVENTO_HOME); a data directory with anything in it is
// left as it is.
void SeedProgramDir(const QString& programDir, const QString& demoDir);
// Computes the program directory from the environment and the running executable; a new
// program directory is seeded from the installed demo data.
void InitProgramDir();
