// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup service without a socket: the input is a request target "PATH?QUERY", split and
// decoded as the HTTP library hands it over (parameters at '&', name and value at the first '=',
// '+' and %XX decoded), and answered from the demo data. Every answer is a JSON object, and no
// request makes the service fail (500).
#include "FuzzSupport.h"
#include "serve/LookupAnswers.h"

#include <QJsonDocument>
#include <QJsonObject>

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
    if (mark >= 0 && (path == "/query" || path == "/health")) {
        for (const QByteArray& part : target.mid(mark + 1).split('&')) {
            if (part.isEmpty())
                continue;
            const qsizetype eq = part.indexOf('=');
            params.emplace_back(QString::fromUtf8(unescape(eq < 0 ? part : part.left(eq))),
                                eq < 0 ? QString() : QString::fromUtf8(unescape(part.mid(eq + 1))));
        }
    }
    const Reply reply = lookup.handle(path, params);
    if (reply.status != 200 && reply.status != 400 && reply.status != 404)
        FuzzFail(
            qPrintable(QStringLiteral("status %1: %2").arg(reply.status).arg(QString::fromUtf8(reply.body))));
    QJsonParseError error;
    if (!QJsonDocument::fromJson(reply.body, &error).isObject())
        FuzzFail("the answer is not a JSON object");
    return 0;
}
