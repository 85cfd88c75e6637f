// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/TarifQuery.h"

// The side of the program the report is generated from: the main window, or a plain record
// on the command line. The report runs its own searches with queries of its own and never
// touches the host's selectors or result grid in between.
class ReportHost
{
public:
    virtual ~ReportHost() = default;
    // The query the host's selectors give now; the report takes its 0190/0900 exclusion and
    // the caller's area code from it.
    virtual TarifQuery currentQuery() const = 0;
    // Called exactly once at the end of every collection, also when a search failed: the host
    // is back in charge of its selectors and runs its own search.
    virtual void restoreAndSearch() = 0;
};

// A host without a window: a fixed query; nothing to restore.
class PlainReportHost : public ReportHost
{
public:
    explicit PlainReportHost(TarifQuery query = {}) : Query(std::move(query)) {}
    TarifQuery currentQuery() const override { return Query; }
    void restoreAndSearch() override { ++Restores; }

    TarifQuery Query;
    int Restores = 0;
};
