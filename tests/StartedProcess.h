// SPDX-License-Identifier: MIT
#pragma once
// A program started in the background for a test that prints the port it took on one of its
// channels; ended by its process id (the signal given, then SIGKILL after 10 s).
//
// Its standard output and error go to files of a temporary folder rather than to pipes: a
// program whose pipe nobody reads blocks once the pipe is full, and a server that logs every
// request fills one within a few thousand requests while the test is busy sending them.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

class StartedProcess {
public:
    StartedProcess(const QString& program, const QStringList& arguments, const QString& portPattern,
                   QProcess::ProcessChannel channel) {
        output_ = dir_.filePath(channel == QProcess::StandardOutput ? QStringLiteral("out")
                                                                    : QStringLiteral("err"));
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("out")));
        process_.setStandardErrorFile(dir_.filePath(QStringLiteral("err")));
        process_.start(program, arguments);
        if (!process_.waitForStarted())
            return;
        const QRegularExpression pattern(portPattern);
        const bool ready = QTest::qWaitFor(
            [&] {
                const auto match = pattern.match(QString::fromUtf8(output()));
                if (match.hasMatch())
                    port_ = match.captured(1).toInt();
                return port_ >= 0 || process_.state() == QProcess::NotRunning;
            },
            15000);
        if (!ready || port_ < 0)
            qWarning("%s did not start: %s", qPrintable(program), output().constData());
    }
    ~StartedProcess() { stop(); }
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    int port() const { return port_; }
    // All it has printed so far on the channel.
    QByteArray output() const {
        QFile file(output_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Ends it with `signal` (SIGKILL when it has not ended 10 s later) and gives all it printed
    // on the channel.
    QByteArray stop(int signal = SIGTERM) {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(pid_t(process_.processId()), signal);
            if (!process_.waitForFinished(10000)) {
                ::kill(pid_t(process_.processId()), SIGKILL);
                process_.waitForFinished();
            }
        }
        return output();
    }

private:
    QTemporaryDir dir_;
    QString output_;
    QProcess process_;
    int port_ = -1;
};
