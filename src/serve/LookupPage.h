// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/QueryAnswer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

// The web page of the lookup service (GET /): a search form and, after a search, the offers
// cheapest first with the digits to dial. Rendered on the server from the very TarifResult the
// JSON of /query is written from; it works without script, and its script only adds the copy
// button and searching while typing.

// What one page shows. The form is preset from the parameters as given (so a refused value
// stays in its field to be mended), else from the clock.
struct PageView
{
    // The URL parameters as they arrived, names and values decoded.
    const std::vector<std::pair<QString, QString>>* params = nullptr;
    // After a search: the question as answered and its answer.
    const CheckedQuery* query = nullptr;
    const TarifResult* result = nullptr;
    // Instead of a result: why there is none (one German line), e.g. a refused number.
    QString refusal;
    // Without a search: what "now" is, for the form's presets.
    int hourNow = 0;
    int dayRangeNow = -1; // -1: not known (no data set in use)
    QDateTime dataDate;   // invalid: not known
    // The data set's destinations abroad, sorted by name: with them the form offers "Ausland" and
    // a "Land" selector (destination=); null or empty, the three domestic targets only.
    const std::vector<Destination>* destinations = nullptr;
};

// The form's call target abroad: target=3 with destination= the Ziel of its "Land" selector.
inline constexpr char kPageTargetAbroad[] = "3";

// The whole page, UTF-8.
QByteArray LookupPageHtml(const PageView& view);

// The Content-Security-Policy the page is served with: nothing from elsewhere, its one script and
// its one style sheet admitted by their hashes, no framing.
const QByteArray& LookupPagePolicy();

// The call targets the form offers, in order: the value of the target parameter and its text.
std::vector<std::pair<QString, QString>> PageTargets();
