#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The process side of a test IRC server: a daemon started detached in its
// own folder, as nobody when we are root, and stopped by its process id.

// A fresh folder that a server running as nobody may enter and read, or
// null with *error set.
std::unique_ptr<QTemporaryDir> MakeServerFolder(QString* error);
// Lets a server that runs as nobody read file.
void OpenTestFile(const QString& file);

// True when something accepts a connection on 127.0.0.1:port.
bool LocalPortAnswers(quint16 port);

// Starts program with args in folder, detached and silent; under setpriv as
// nobody when we are root. Sets *pid, or *error on failure.
bool StartServerProcess(const QString& program, const QStringList& args, const QString& folder, qint64* pid,
                        QString* error);

// Waits up to timeoutMs for listening to hold; false at once when the
// process has gone.
bool WaitForServer(qint64 pid, const std::function<bool()>& listening, int timeoutMs);

// SIGTERM, up to two seconds to go, then SIGKILL; sets pid to 0.
void StopServerProcess(qint64& pid);
