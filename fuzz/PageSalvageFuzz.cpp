// SPDX-License-Identifier: GPL-3.0-or-later
// The page reader of damaged table files: byte 0 gives the table's column count (1 to 32), the rest
// is the file. Whatever the pages hold, no row has more values than columns, and every text or
// blob stays within the file's size.
#include "FuzzSupport.h"
#include "tariffdb/PageSalvage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int columns = 1 + data[0] % 32;
    const QByteArray file = FuzzBytes(data + 1, size - 1);
    for (const SalvagedRow& row : SalvageRowsFromPages(file, columns)) {
        if (row.values.size() > static_cast<std::size_t>(columns))
            FuzzFail("a row with more values than columns");
        for (const SalvagedValue& v : row.values)
            if (v.bytes.size() > file.size())
                FuzzFail("a value larger than the file");
    }
    return 0;
}
