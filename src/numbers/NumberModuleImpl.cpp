// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers module: ReadCallNumber behind the interface of core/NumberModule.h and the one
// exported function at the end.
#include "core/NumberModule.h"
#include "numbers/CallNumber.h"

#include <QtGlobal>

namespace {

class LibraryNumberReader final : public NumberReader
{
public:
    CallNumberReading read(const QString& text, const QString& ownAreaCode, bool withPlace) const override
    {
        return ReadCallNumber(text, ownAreaCode, withPlace);
    }

    void prepare() const override { ReadCallNumber(QStringLiteral("+1 212 555 1234"), QString(), false); }
};

} // namespace

extern "C" Q_DECL_EXPORT const NumberReader* kalvento_numbers_module(int interface)
{
    static const LibraryNumberReader reader;
    return interface == kNumberModuleInterface ? &reader : nullptr;
}
