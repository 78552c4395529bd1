// SPDX-License-Identifier: MIT
#pragma once
// A program started in the background for a test that prints the port it took on one of its
// channels; ended by its process id (the signal given, then SIGKILL after 10 s).

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <csignal>
#include <sys/types.h>

class StartedProcess {
public:
    StartedProcess(const QString& program, const QStringList& arguments, const QString& portPattern,
                   QProcess::ProcessChannel channel) {
        process_.setReadChannel(channel);
        process_.start(program, arguments);
        if (!process_.waitForStarted())
            return;
        const QRegularExpression pattern(portPattern);
        for (int i = 0; i < 300 && port_ < 0; ++i) {
            process_.waitForReadyRead(50);
            output_ += process_.readAll();
            const auto match = pattern.match(QString::fromUtf8(output_));
            if (match.hasMatch())
                port_ = match.captured(1).toInt();
            if (process_.state() == QProcess::NotRunning)
                break;
        }
        if (port_ < 0)
            qWarning("%s did not start: %s", qPrintable(program), output_.constData());
    }
    ~StartedProcess() { Stop(); }
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    int Port() const { return port_; }
    // What it printed on the channel until its port showed (or until the last Drain).
    const QByteArray& Output() const { return output_; }
    // Takes what the program has printed meanwhile, so that a long run never fills the pipe
    // (a program whose output nobody reads blocks once the pipe is full).
    void Drain() {
        while (process_.waitForReadyRead(0))
            output_ += process_.readAll();
    }
    // Ends it with `signal` (SIGKILL when it has not ended 10 s later) and gives all it printed
    // on the channel.
    QByteArray Stop(int signal = SIGTERM) {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(pid_t(process_.processId()), signal);
            if (!process_.waitForFinished(10000)) {
                ::kill(pid_t(process_.processId()), SIGKILL);
                process_.waitForFinished();
            }
        }
        output_ += process_.readAll();
        return output_;
    }

private:
    QProcess process_;
    QByteArray output_;
    int port_ = -1;
};
