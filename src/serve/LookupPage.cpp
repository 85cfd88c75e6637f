// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/LookupPage.h"

#include "engine/TarifFilter.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

using Options = std::vector<std::pair<QString, QString>>;

// Phones first: the number over the whole width and the four selectors two by two, so that the
// digits to dial still show on the first screen; the table scrolls inside its own box where it
// cannot reflow. From 40rem the selectors stand four in a row. Colours follow the browser's scheme, each pair
// with a contrast of at least 4.5:1; every control is at least 44 px high.
const char kStyle[] = R"css(
:root{color-scheme:light dark;--bg:#fff;--fg:#1b1b1b;--muted:#53575e;--line:#c8ccd4;--head:#e8ebf1;
--accent:#0a4f8a;--on-accent:#fff;--cmp:#f1f2f7;--bad:#a1000e;--field:#fff}
@media (prefers-color-scheme:dark){:root{--bg:#15171b;--fg:#ebebec;--muted:#b4b8bf;--line:#464b55;
--head:#272b32;--accent:#8cc4ff;--on-accent:#0b1522;--cmp:#1f2228;--bad:#ff9d95;--field:#1f2228}}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:var(--bg);color:var(--fg);
font:1rem/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
header,main,footer{max-width:60rem;margin:0 auto;padding:0 1rem}
header{padding-top:.75rem}
h1{font-size:1.5rem;margin:0}
header p{margin:.1rem 0 0;color:var(--muted)}
form{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:.6rem .75rem;margin:1rem 0}
.nummer{grid-column:1/-1}
@media (min-width:40rem){form{grid-template-columns:repeat(4,minmax(0,1fr))}
form:has(#target option[value="3"]:checked){grid-template-columns:repeat(5,minmax(0,1fr))}}
form:has(#target option[value="3"]:not(:checked)) .land{display:none}
.feld{display:flex;flex-direction:column;gap:.25rem;min-width:0}
label{font-weight:600}
input,select,button{font:inherit;min-height:2.75rem;border-radius:.375rem}
input,select{width:100%;padding:.4rem .5rem;border:1px solid var(--muted);background:var(--field);color:var(--fg)}
#number{font-size:1.25rem}
button{padding:.4rem 1.2rem;border:0;background:var(--accent);color:var(--on-accent);font-weight:600;cursor:pointer}
form button{grid-column:1/-1;justify-self:start;min-width:10rem}
:focus-visible{outline:3px solid var(--accent);outline-offset:2px}
.fehler{color:var(--bad);font-weight:600}
.ziel{margin:.5rem 0}
.waehlen{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1rem;margin:.75rem 0;padding:.75rem 1rem;
border:2px solid var(--accent);border-radius:.5rem}
.was{font-weight:600}
.ziffern{font-size:2rem;font-weight:700;letter-spacing:.04em;font-variant-numeric:tabular-nums;
overflow-wrap:anywhere}
.tabelle{overflow-x:auto;margin:.5rem 0 1rem}
table{border-collapse:collapse;width:100%}
caption{text-align:left;font-weight:600;padding:.25rem 0}
th,td{padding:.45rem .5rem;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
thead th{background:var(--head)}
.zahl{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
tbody th{white-space:nowrap;font-weight:600}
tfoot tr{background:var(--cmp)}
.hinweis{display:block;font-size:.875em;color:var(--muted)}
footer{color:var(--muted);font-size:.875rem;padding-bottom:1rem}
.aus{position:absolute;left:-9999px}
@media (max-width:30rem){header,main,footer{padding:0 .75rem}th,td{padding:.35rem .15rem;font-size:.8125rem}
tbody th,tfoot th{font-weight:400}select{font-size:.9375rem;padding:.4rem .3rem}.anbieter{overflow-wrap:anywhere;hyphens:auto}.ziffern{font-size:1.6rem}
.waehlen{padding:.5rem .75rem}}
)css";

// The copy button (the clipboard of the browser where the page counts as secure, else the
// selection), and searching while typing: the answer of the same GET is fetched and its result
// section taken over, so the page and the script never render differently.
const char kScript[] = R"js(
(function () {
  'use strict';
  var form = document.getElementById('suche');
  var out = document.getElementById('ergebnis');
  function copyBySelection(text) {
    var t = document.createElement('textarea');
    t.value = text;
    t.setAttribute('readonly', '');
    t.className = 'aus';
    document.body.appendChild(t);
    t.select();
    var ok = false;
    try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
    t.remove();
    return ok;
  }
  function wire() {
    var button = document.getElementById('kopieren');
    if (!button) return;
    button.hidden = false;
    button.addEventListener('click', function () {
      var digits = document.getElementById('ziffern').getAttribute('data-ziffern');
      var said = document.getElementById('kopiert');
      function done(ok) { said.textContent = ok ? 'Kopiert: ' + digits : 'Kopieren ging nicht'; }
      if (navigator.clipboard && window.isSecureContext) {
        navigator.clipboard.writeText(digits).then(function () { done(true); },
                                                    function () { done(copyBySelection(digits)); });
      } else {
        done(copyBySelection(digits));
      }
    });
  }
  var last = location.search.replace(/^\?/, '');
  var running = null;
  var timer = 0;
  function question() {
    var p = new URLSearchParams();
    new FormData(form).forEach(function (value, name) { if (value !== '') p.append(name, value); });
    return p.toString();
  }
  function search() {
    var q = question();
    if (q === last) return;
    last = q;
    if (running) running.abort();
    running = new AbortController();
    fetch('/?' + q, { signal: running.signal, headers: { 'Accept': 'text/html' } })
      .then(function (r) { return r.text(); })
      .then(function (text) {
        var page = new DOMParser().parseFromString(text, 'text/html');
        var answer = page.getElementById('ergebnis');
        if (!answer) return;
        out.replaceChildren.apply(out, Array.prototype.map.call(answer.childNodes, function (n) {
          return document.importNode(n, true);
        }));
        document.title = page.title;
        history.replaceState(null, '', q ? '/?' + q : '/');
        wire();
      })
      .catch(function () {});
  }
  form.elements.number.addEventListener('input', function () {
    clearTimeout(timer);
    var digits = form.elements.number.value.replace(/[^0-9]/g, '');
    if (digits.length < 5) return;
    timer = setTimeout(search, 300);
  });
  // Abroad the destination is asked for first.
  function searchUnlessAbroadWithoutLand() {
    var land = form.elements.destination;
    if (form.elements.target.value === '3' && land && land.value === '') return;
    search();
  }
  ['target', 'destination', 'duration', 'hour', 'day'].forEach(function (name) {
    if (form.elements[name]) form.elements[name].addEventListener('change', searchUnlessAbroadWithoutLand);
  });
  wire();
})();
)js";

// Builds the Content-Security-Policy hash source for a text: 'sha256-' followed by the Base64
// SHA-256 of its exact bytes. LookupPageHtml writes kScript and kStyle verbatim between their
// tags, so these hashes match what the browser hashes. Changing a single character of either text
// inside the tags, or around it, stops the browser from running or applying it.
QByteArray sourceHash(const char* text)
{
    return "'sha256-" + QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Sha256).toBase64() +
           '\'';
}

// Text for an element's content or a quoted attribute value, UTF-8: the five characters HTML gives
// a meaning, and nothing else, are written as references; half a surrogate pair becomes U+FFFD.
// Written straight from UTF-16, as a page holds a few hundred of these.
void appendText(std::string& out, const QString& text)
{
    // Encodes the text to UTF-8 one UTF-16 unit at a time, escaping on the way, so that no
    // converted copy of the string is built first.
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t u = *p++;
        // ASCII is copied as is, apart from the five escaped characters. Escaping both quote kinds
        // lets the same text go into an element or into a quoted attribute.
        if (u < 0x80) {
            switch (u) {
            case u'&':
                out += "&amp;";
                break;
            case u'<':
                out += "&lt;";
                break;
            case u'>':
                out += "&gt;";
                break;
            case u'"':
                out += "&quot;";
                break;
            case u'\'':
                out += "&#39;";
                break;
            default:
                out.push_back(static_cast<char>(u));
            }
        } else if (u < 0x800) {
            // Example of a two-byte sequence: é, U+00E9, gives 0xC3 and 0xA9.
            out.push_back(static_cast<char>(0xc0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3f)));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            // A high surrogate followed by a low one is a single code point written as four bytes,
            // and both units are consumed. Example: U+1F600 gives F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            out.push_back(static_cast<char>(0xf0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else if (QChar::isSurrogate(u)) {
            // Reached for a low surrogate on its own, or a high surrogate at the end or before a
            // unit that is not a low surrogate.
            out += "\xef\xbf\xbd";
        } else {
            // Any other unit from U+0800 up takes three bytes. Example: € (U+20AC) gives E2 82 AC.
            out.push_back(static_cast<char>(0xe0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3f)));
        }
    }
}

// Returns the first parameter with this name, so a repeated name counts only once. A parameter
// given as empty returns a pointer to an empty string, which is different from a null pointer for
// a parameter that is absent.
const QString* paramValue(const PageView& view, const char* name)
{
    if (!view.params)
        return nullptr;
    for (const auto& p : *view.params) {
        if (p.first == QLatin1String(name))
            return &p.second;
    }
    return nullptr;
}

// One selector: a first option with an empty value (the parameter not given) when emptyText is
// set, then the values; the value given is selected, else the fallback.
void appendSelect(std::string& out, const PageView& view, const char* name, const char* label,
                  const QString& emptyText, const Options& options, const QString& fallback,
                  const char* fieldClass = "feld")
{
    const QString* given = paramValue(view, name);
    QString selected = given ? *given : fallback;
    // The empty value is accepted only where an empty option exists. A value no option has, such
    // as duration=abc, falls back, so the selector never presets something it does not offer.
    const bool known = (!emptyText.isEmpty() && selected.isEmpty()) ||
                       std::any_of(options.begin(), options.end(),
                                   [&](const std::pair<QString, QString>& o) { return o.first == selected; });
    if (!known)
        selected = fallback;
    out += "<div class=\"";
    out += fieldClass;
    out += "\"><label for=\"";
    out += name;
    out += "\">";
    out += label;
    out += "</label><select id=\"";
    out += name;
    out += "\" name=\"";
    out += name;
    out += "\">";
    // Exactly one option matches selected. When selected is empty and there is an empty option,
    // that option is the selected one.
    const auto option = [&](const QString& value, const QString& shown) {
        out += "<option value=\"";
        appendText(out, value);
        out += value == selected ? "\" selected>" : "\">";
        appendText(out, shown);
        out += "</option>";
    };
    if (!emptyText.isEmpty())
        option(QString(), emptyText);
    for (const auto& o : options)
        option(o.first, o.second);
    out += "</select></div>\n";
}

// Option values are the list indexes as text ("0", "1", …). These are the numbers a search's query
// indexes take.
Options numbered(const QStringList& texts)
{
    std::vector<std::pair<QString, QString>> options;
    for (qsizetype i = 0; i < texts.size(); ++i)
        options.emplace_back(QString::number(i), texts[i]);
    return options;
}

QString hourText(int hour)
{
    return QStringLiteral("%1 Uhr").arg(hour);
}

void appendForm(std::string& out, const PageView& view)
{
    const CheckedQuery* q = view.query;
    // After a search the hour and day presets come from the question as answered; without a search
    // they come from the clock in the view.
    const int hourNow = q ? q->query.Hour : view.hourNow;
    const int dayNow = q ? q->query.DayRange : view.dayRangeNow;
    out += "<form id=\"suche\" method=\"get\" action=\"/\" role=\"search\" aria-label=\"Tarifsuche\">\n";
    out += "<div class=\"feld nummer\"><label for=\"number\">Rufnummer</label>"
           "<input id=\"number\" name=\"number\" type=\"text\" inputmode=\"tel\" autocomplete=\"off\" "
           "spellcheck=\"false\" placeholder=\"z. B. 030 1234567\" value=\"";
    // The number is echoed as it was given, even when it was refused, so that it can be corrected
    // in place.
    if (const QString* number = paramValue(view, "number"))
        appendText(out, *number);
    out += "\"></div>\n";
    // These lists are built on the first call and reused for every later page; C++ makes that
    // first construction safe across threads.
    static const Options targets = PageTargets();
    static const Options durations = numbered(DurationTexts());
    static const Options hours = [] {
        Options o;
        for (int h = 0; h < 24; ++h)
            o.emplace_back(QString::number(h), hourText(h));
        return o;
    }();
    static const Options days = numbered(DayRangeTexts());
    // Ausland and the Land selector appear only when the view has at least one destination.
    // Without one, a destination parameter is not shown in the form.
    const bool abroad = view.destinations && !view.destinations->empty();
    if (abroad) {
        Options withAbroad = targets;
        withAbroad.emplace_back(QLatin1String(kPageTargetAbroad), QStringLiteral("Ausland"));
        // A question by its destination alone (destination= in the address) is one abroad.
        const QString* destination = paramValue(view, "destination");
        const QString* number = paramValue(view, "number");
        // Example: /?destination=X with no target and no number presets target to Ausland. A
        // target parameter that is present, even empty, keeps its own value.
        const bool byDestination = destination && !destination->isEmpty() && !paramValue(view, "target") &&
                                   (!number || number->isEmpty());
        appendSelect(out, view, "target", "Gesprächsziel", QStringLiteral("aus der Nr."), withAbroad,
                     byDestination ? QLatin1String(kPageTargetAbroad) : QString());
        Options lands;
        lands.reserve(view.destinations->size());
        // Each country's value is its Ziel and its label is its Name, in the order the view gives
        // them.
        for (const Destination& d : *view.destinations)
            lands.emplace_back(d.Ziel, d.Name);
        appendSelect(out, view, "destination", "Land", QStringLiteral("bitte wählen"), lands, QString(),
                     "feld land");
    } else {
        appendSelect(out, view, "target", "Gesprächsziel", QStringLiteral("aus der Nr."), targets, QString());
    }
    // Duration has no empty option, so it always shows a duration: the answered one, or index 3
    // when there was no search or the index is negative.
    appendSelect(out, view, "duration", "Dauer", QString(), durations,
                 QString::number(q && q->query.DurationIndex >= 0 ? q->query.DurationIndex : 3));
    // The empty option means "now", and its label carries the current hour, e.g. "jetzt (14 Uhr)"
    // for hourNow 14.
    appendSelect(out, view, "hour", "Uhrzeit", QStringLiteral("jetzt (%1)").arg(hourText(hourNow)), hours,
                 QString());
    appendSelect(out, view, "day", "Tage",
                 dayNow >= 0 && dayNow < qsizetype(days.size())
                     ? QStringLiteral("heute (%1)").arg(days[std::size_t(dayNow)].second)
                     : QStringLiteral("heute"),
                 days, QString());
    // The values the form has no field for ride along, so that searching again keeps them.
    for (const char* carried : {"area-code", "today", "exclude-0190"}) {
        // Empty values are not carried. Values are escaped because they come straight from the
        // address.
        if (const QString* value = paramValue(view, carried); value && !value->isEmpty()) {
            out += "<input type=\"hidden\" name=\"";
            out += carried;
            out += "\" value=\"";
            appendText(out, *value);
            out += "\">\n";
        }
    }
    out += "<button type=\"submit\">Suchen</button>\n</form>\n";
}

// The row whose digits /dial gives for the same question: the cheapest that is not a premium-rate
// dial-in. /dial searches without those rows; leaving out rows keeps the order of the others, so
// its first row is the first of them here.
const TarifRow* dialRow(const TarifResult& r)
{
    // Returns null when there are no rows or every row is a premium-rate dial-in.
    const auto row = std::find_if(r.Rows.begin(), r.Rows.end(),
                                  [](const TarifRow& t) { return !IsPremiumDialIn(t.Vorwahl); });
    return row == r.Rows.end() ? nullptr : &*row;
}

// Columns 0, 1, 2, 4, 5 and 6 of a row, as the window shows them; the remark under the name.
void appendRow(std::string& out, const TarifRow& row)
{
    // The loop over Cent, Takt and Euro closes the cell before it each time, so the final line
    // closes only the last cell.
    out += "<tr><th scope=\"row\">";
    appendText(out, row.Vorwahl);
    out += "</th><td class=\"anbieter\"><span class=\"name\">";
    appendText(out, row.Anbieter);
    out += "</span>";
    if (row.Remark) {
        out += "<span class=\"hinweis\">";
        appendText(out, row.Remark->trimmed());
        out += "</span>";
    }
    out += "</td><td>";
    appendText(out, row.VonBis);
    for (const QString* number : {&row.Cent, &row.Takt, &row.Euro}) {
        out += "</td><td class=\"zahl\">";
        appendText(out, *number);
    }
    out += "</td></tr>\n";
}

void appendResult(std::string& out, const PageView& view)
{
    // The section is written on every page, even an empty one, because the script takes over the
    // section with this id from each fetched answer.
    out += "<section id=\"ergebnis\" aria-live=\"polite\" aria-label=\"Ergebnis\">\n";
    // A refusal takes precedence: no result is shown next to it.
    if (!view.refusal.isEmpty()) {
        out += "<p class=\"fehler\">";
        appendText(out, view.refusal);
        out += "</p>\n";
    } else if (view.query && view.result) {
        const CheckedQuery& q = *view.query;
        const TarifResult& r = *view.result;
        QStringList what;
        const QStringList& targets = TargetTexts();
        // A question abroad (destination= in the address) names its destination.
        const QString target = q.destination ? QStringLiteral("Ausland: %1").arg(q.destination->Name)
                               : q.query.Target >= 0 && q.query.Target < targets.size()
                                   ? targets[q.query.Target]
                                   : QStringLiteral("jedes Ziel");
        what << (q.number ? QStringLiteral("%1 nach %2").arg(target, CallNumberText(*q.number)) : target);
        // An explicit number of seconds is shown in preference to the duration choice, and a start
        // second in preference to the hour.
        if (q.query.Seconds > 0)
            what << QStringLiteral("%1 Sekunden").arg(q.query.Seconds);
        else if (q.query.DurationIndex >= 0 && q.query.DurationIndex < DurationTexts().size())
            what << DurationTexts()[q.query.DurationIndex];
        if (q.query.DayRange >= 0 && q.query.DayRange < DayRangeTexts().size())
            what << DayRangeTexts()[q.query.DayRange];
        what << (q.query.StartSecond >= 0 ? QStringLiteral("ab %1").arg(StartText(q.query.StartSecond))
                                          : hourText(q.query.Hour));
        out += "<p class=\"ziel\" id=\"ziel\">";
        appendText(out, what.join(QStringLiteral(" · ")));
        out += "</p>\n";
        // The dial block appears only for a question with a number. data-ziffern holds the bare
        // digits for the copy button, while the visible text is formatted separately.
        if (q.number) {
            if (const TarifRow* row = dialRow(r)) {
                out += "<div class=\"waehlen\"><span class=\"was\" id=\"waehlen\">Wählen:</span> "
                       "<span class=\"ziffern\" id=\"ziffern\" "
                       "data-ziffern=\"";
                appendText(out, CallDialDigits(row->Vorwahl, *q.number));
                out += "\">";
                appendText(out, CallDialText(row->Vorwahl, *q.number));
                // Which offer the digits go through: the first row may be a premium-rate dial-in
                // that they pass over.
                out += "</span> <span class=\"wer\">";
                appendText(out, QStringLiteral("über %1, %2 €").arg(row->Anbieter, row->Euro));
                // The button starts hidden, and only the script's wire() shows it, so a page
                // without script has no button that does nothing.
                out += "</span> <button type=\"button\" id=\"kopieren\" hidden>Kopieren</button>"
                       "<span id=\"kopiert\" role=\"status\"></span></div>\n";
            } else {
                out += "<p class=\"fehler\">";
                appendText(out, NothingToDial(q));
                out += "</p>\n";
            }
        }
        // With a number and no rows, NothingToDial has already explained, so no second message is
        // added. Without a number, an empty result gets this line.
        if (r.Rows.empty() && !q.number) {
            out += "<p class=\"fehler\">Kein Tarif für diese Auswahl.</p>\n";
        } else if (!r.Rows.empty()) {
            out += "<div class=\"tabelle\" role=\"region\" aria-labelledby=\"titel\" tabindex=\"0\">"
                   "<table id=\"tarife\"><caption id=\"titel\">Tarife, günstigste zuerst</caption>\n"
                   "<thead><tr><th scope=\"col\">Vorwahl</th><th scope=\"col\">Anbieter</th>"
                   "<th scope=\"col\">von-bis</th><th scope=\"col\" class=\"zahl\">Cent</th>"
                   "<th scope=\"col\" class=\"zahl\">Takt</th><th scope=\"col\" class=\"zahl\">€</th></tr>"
                   "</thead>\n<tbody>\n";
            for (const TarifRow& row : r.Rows)
                appendRow(out, row);
            out += "</tbody>\n";
            // The comparison row goes into tfoot, apart from the offers, so it is not read as one
            // of them.
            if (r.Comparison) {
                out += "<tfoot>\n";
                appendRow(out, *r.Comparison);
                out += "</tfoot>\n";
            }
            out += "</table></div>\n";
        }
    }
    out += "</section>\n";
}

} // namespace

Options PageTargets()
{
    // Values are the indexes of TargetTexts. appendForm adds kPageTargetAbroad after them only
    // when there are destinations.
    return numbered(TargetTexts());
}

const QByteArray& LookupPagePolicy()
{
    // Built once. connect-src 'self' lets the script fetch /?…; img-src data: allows the empty
    // data: icon; form-action 'self' allows the GET to /.
    static const QByteArray policy = "default-src 'none'; script-src " + sourceHash(kScript) +
                                     "; style-src " + sourceHash(kStyle) +
                                     "; img-src data:; connect-src 'self'; form-action 'self'; "
                                     "base-uri 'none'; frame-ancestors 'none'";
    return policy;
}

QByteArray LookupPageHtml(const PageView& view)
{
    std::string out;
    // Only a capacity guess from the number of rows and destinations; the string grows further if
    // needed.
    out.reserve(10240 + (view.result ? view.result->Rows.size() * 320 : 0) +
                (view.destinations ? view.destinations->size() * 48 : 0));
    out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"color-scheme\" content=\"light dark\">\n<title>";
    // Uses the same dialRow as the result section, so the title and the digits shown always agree.
    const TarifRow* row = view.query && view.query->number && view.result ? dialRow(*view.result) : nullptr;
    if (row)
        appendText(out, CallDialText(row->Vorwahl, *view.query->number) + QStringLiteral(" – Kalvento"));
    else
        out += "Kalvento – günstigste Vorwahl";
    out += "</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<header><h1>Kalvento</h1><p>Die günstigste Vorwahl für Ihr Gespräch"
           "</p></header>\n<main>\n";
    appendForm(out, view);
    appendResult(out, view);
    out += "</main>\n<footer>";
    // The data date of the answered question takes precedence over the view's own.
    const QDateTime dataDate =
        view.query && view.query->dataDate.isValid() ? view.query->dataDate : view.dataDate;
    if (dataDate.isValid()) {
        out += "Tarife vom ";
        appendText(out, dataDate.date().toString(QStringLiteral("dd.MM.yyyy")));
    }
    out += "</footer>\n<script>";
    out += kScript;
    out += "</script>\n</body>\n</html>\n";
    return QByteArray::fromStdString(out);
}
