// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFileInfo>
#include <QLibrary>
#include <QString>
#include <QStringList>

// Libraries loaded at run time (the network module, the numbers module): what they pull in is
// paid only by a run that uses them. Each exports one function, `Interface* entry(int)`, which
// answers for the interface number its build was made with and nullptr for any other, so a
// module of another build is never used.

// The files a module is looked for in, in order, for an executable in appDir: beside it (a
// build, a portable installation), and in an installation by prefix, where the program lies in
// bin/ and the helper in libexec/kalvento/, under lib/kalvento/ (the build's library directory).
// Never the current directory, never a path from the environment.
QStringList RuntimeModuleFiles(const QString& appDir, const QString& file);

// The interface of the first of files that exports entryName and answers for interface; nullptr
// where none does. The library found stays loaded for the rest of the run (nothing unloads it),
// as the objects it makes live that long.
template <class Interface>
Interface* LoadRuntimeModule(const QStringList& files, const char* entryName, int interface)
{
    using Entry = Interface* (*)(int);
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile())
            continue;
        QLibrary library(file);
        const auto entry = reinterpret_cast<Entry>(library.resolve(entryName));
        if (Interface* found = entry ? entry(interface) : nullptr)
            return found;
        library.unload();
    }
    return nullptr;
}
