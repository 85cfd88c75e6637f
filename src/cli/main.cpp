// SPDX-License-Identifier: GPL-3.0-or-later
// kalvento-cli: the command line for scripts. A query on a data set that has not changed since
// the last one is answered here from the prepared copy of the data set, in a process that loads
// Qt Core and neither SQLite nor zlib. Everything else runs in a helper, under the same name:
// the commands that read or write tables and files (and a query that must read the tables) in
// kalvento-cli-data, those that paint (report) or go online (keygen, make-ver, update) in
// kalvento-cli-gui.
#include "cli/CliCommand.h"
#include "core/NumberModule.h"

#include <QCoreApplication>

#include <cstring>
#include <optional>
#include <thread>

namespace {

// dial and query --number read a number with libphonenumber.
bool readsNumber(const QStringList& arguments)
{
    if (arguments.value(1) == u"dial")
        return true;
    for (const QString& a : arguments) {
        if (a == u"--number" || a.startsWith(u"--number="))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<QCoreApplication> app;
    const QStringList arguments = StartCliProcess(argc, argv, app);
    // The numbering plans of libphonenumber take longer to read than the prepared tariffs: they
    // are read on a second thread from the start, while the command finds and reads its data. It
    // ends before the process does (a refused number waits for it, which costs only the rest).
    std::jthread numbers;
    if (readsNumber(arguments)) {
        numbers = std::jthread([] {
            if (const NumberReader* reader = LoadNumberReader())
                reader->prepare();
        });
    }
    CliCommands commands;
    // query and dial are answered here when they can be; every other command only by name and
    // summary, carried out, --help included, by its helper.
    for (const CliCommandName& c : AllCliCommandNames()) {
        if (std::strcmp(c.name, "query") == 0)
            commands.push_back(QueryCommand(nullptr));
        else if (std::strcmp(c.name, "dial") == 0)
            commands.push_back(DialCommand(nullptr));
        else if (std::strcmp(c.name, "destinations") == 0)
            commands.push_back(DestinationsCommand(nullptr));
        else
            commands.push_back(NamedCliCommand(c.name));
    }
    return RunCli(commands, arguments);
}
