// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLockFile;

// Keeps a second copy of the program from running.
//
// The running copy holds a lock named after the program title and answers on a local socket.
// A new start that cannot take the lock asks the running copy to show its main window (the
// running copy does so only when its caption says it has finished starting); if it did, the
// new start tells the user and ends, otherwise it ends without a word: a copy that is still
// starting answers nothing. A start given a telephone number hands it over with the question.
//
// A lock left behind by a crashed copy is stale (its process is gone) and is taken over; the
// socket name is cleared only while holding the lock, so a running copy's socket never is.
//
// The socket is a Unix domain socket used directly (on Windows a named pipe through Qt Network):
// Qt Network and what it pulls in would otherwise be loaded at every start for one line of text.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Answer { NoCopy, Shown, NotShown };

    // runtimeDir holds the lock and the socket; empty for the user's runtime directory.
    explicit SingleInstance(const QString& runtimeDir = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The new start's question to a running copy; waits at most timeoutMs for the answer.
    Answer AskRunningCopyToShow(int timeoutMs = 3000);
    // The same question with a number for the running copy's number field (at most
    // kMaxHandedOverNumber characters); Shown when it took the number.
    Answer HandOverNumber(const QString& number, int timeoutMs = 3000);
    static constexpr qsizetype kMaxHandedOverNumber = 200;
    // Takes the lock; false when another living copy holds it.
    bool Acquire();
    // After Acquire: answers later starts. show is asked to show the main window, with the number
    // a later start handed over (empty for none), and tells whether it did (false while the
    // program is still starting).
    using Show = std::function<bool(const QString& number)>;
    bool Listen(Show show);

    QString lockPath() const;
    QString socketPath() const;

private:
    // The listening end; made by Listen.
    class Server;

    Answer ask(const QByteArray& request, int timeoutMs);
    // What the running copy does for one request line; false for a line that is no request.
    bool answer(const QByteArray& request) const;

    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<Server> m_server;
    Show m_show;
#ifdef Q_OS_WIN
    void* m_mutex = nullptr;
#endif
};
