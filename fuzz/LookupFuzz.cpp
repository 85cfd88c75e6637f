// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup service without a socket: the input is a request target "PATH?QUERY", split and
// decoded as the HTTP library hands it over (parameters at '&', name and value at the first '=',
// '+' and %XX decoded), and answered from the demo data. Every answer of "/" is the whole web page,
// every other JSON, and no request makes the service fail (500).
#include "FuzzSupport.h"
#include "serve/LookupAnswers.h"

#include <QJsonDocument>

namespace {

QByteArray unescape(QByteArray s)
{
    s.replace('+', ' ');
    return QByteArray::fromPercentEncoding(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Lookup& lookup = []() -> Lookup& {
        LookupServiceConfig config;
        config.programDir = FuzzProgramDir();
        config.dataDir = FuzzProgramDir() + QStringLiteral("data/de");
        static Lookup l(config, 1);
        QString error;
        if (!l.open(error))
            FuzzFail(qPrintable(error));
        return l;
    }();

    const QByteArray target = FuzzBytes(data, size);
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = QByteArray::fromPercentEncoding(mark < 0 ? target : target.left(mark));
    Params params;
    const bool page = path == "/";
    if (mark >= 0 &&
        (page || path == "/query" || path == "/dial" || path == "/health" || path == "/destinations")) {
        for (const QByteArray& part : target.mid(mark + 1).split('&')) {
            if (part.isEmpty())
                continue;
            const qsizetype eq = part.indexOf('=');
            params.emplace_back(QString::fromUtf8(unescape(eq < 0 ? part : part.left(eq))),
                                eq < 0 ? QString() : QString::fromUtf8(unescape(part.mid(eq + 1))));
        }
    }
    const Reply reply = lookup.handle(path, params);
    // A number no prefix can carry, and a destination abroad the data set does not know, are
    // questions that may not be asked (422), on the page as for scripts.
    if (reply.status != 200 && reply.status != 400 && reply.status != 404 && reply.status != 422)
        FuzzFail(
            qPrintable(QStringLiteral("status %1: %2").arg(reply.status).arg(QString::fromUtf8(reply.body))));
    if (page) {
        if (!reply.body.startsWith("<!DOCTYPE html>") || !reply.body.trimmed().endsWith("</html>"))
            FuzzFail("the answer of / is not a whole page");
        return 0;
    }
    // The digits of /dial are text; the list of destinations is an array, every other answer an
    // object.
    if (reply.status == 200 && path == "/dial") {
        for (const char c : reply.body.trimmed()) {
            if (c < '0' || c > '9')
                FuzzFail("/dial answered other than digits");
        }
        return 0;
    }
    const QJsonDocument json = QJsonDocument::fromJson(reply.body);
    if ((reply.status == 200 && path == "/destinations") ? !json.isArray() : !json.isObject())
        FuzzFail("the answer is not the JSON it should be");
    return 0;
}
