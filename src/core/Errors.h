// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <stdexcept>

// An error whose message is a German text for the user. The general error handler of the
// window shows what(); the command-line tool prints it.
class KalventoError : public std::runtime_error
{
public:
    explicit KalventoError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Raised by file operations that fail on input or output (a locked or unreadable file).
class IoError : public KalventoError
{
public:
    using KalventoError::KalventoError;
};
