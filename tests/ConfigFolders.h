// SPDX-License-Identifier: MIT
#pragma once
// The game's settings files for a test: stand-ins for the player's configuration folder and two
// of the system's, and the application's names under which the game looks for its file there.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

inline const QString kOrganization = QStringLiteral("Zanmira Project");
inline const QString kApplication = QStringLiteral("zanmira");

// A stand-in for the player's configuration folder and two of the system's, named to the
// program through XDG_CONFIG_HOME and XDG_CONFIG_DIRS while it lives.
class ConfigFolders {
public:
    ConfigFolders() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder(0)));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder(1) + u':' + folder(2)));
    }
    ~ConfigFolders() {
        for (const Saved& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // 0: the player's, 1 and 2: the system's, in their order.
    QString folder(int which) const { return root_.filePath(QString::number(which)); }
    // Writes the settings file in that folder; an empty text writes no file.
    void write(int which, const QByteArray& text) const {
        if (text.isEmpty())
            return;
        const QString dir = folder(which) + u'/' + kOrganization;
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + u'/' + kApplication + QStringLiteral(".conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir root_;
    QList<Saved> saved_;
};
