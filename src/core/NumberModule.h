// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/CallNumber.h"

#include <QString>

// The numbers module (kalvento-numbers, a library loaded at run time, built by src/numbers):
// numbers are read on libphonenumber, which with its protocol buffers, Abseil and place tables
// is larger than the rest of a query process. A plain query and the window's start never need
// it, so it is loaded on the first number; this is the only way into it.
class NumberReader
{
public:
    // Reads a number. ownAreaCode is the caller's own area code ("030"; empty when not set): a
    // German number in it is "Ortsnetz", and a number without a leading 0 is completed with it.
    // "+", "00" and "tel:" forms are international; "+49" and "0049" are German. withPlace: look
    // up the number's place too (CallNumber::Place, for a number shown to a person), which costs
    // the first call about 20 ms. Safe to call from several threads at once.
    virtual CallNumberReading read(const QString& text, const QString& ownAreaCode,
                                   bool withPlace = true) const = 0;
    // Reads the library's numbering plans (about 20 ms), so that a read on another thread later
    // finds them ready: a dial starts it while it loads its tariffs.
    virtual void prepare() const = 0;

protected:
    ~NumberReader() = default;
};

// Raised whenever the two sides of the interface change.
inline constexpr int kNumberModuleInterface = 1;
inline constexpr char kNumberModuleEntryName[] = "kalvento_numbers_module";

// The reader, loaded on the first call (from RuntimeModuleFiles() of the running executable);
// nullptr when the module is missing or does not fit.
const NumberReader* LoadNumberReader();

// The line to show when LoadNumberReader() gives none.
QString NumberModuleMissing();

// Reads a number through the module; without the module, the number is refused with
// NumberModuleMissing().
CallNumberReading ReadNumber(const QString& text, const QString& ownAreaCode, bool withPlace = true);
