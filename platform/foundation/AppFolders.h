#pragma once

#include <QString>

// The app's own folders: home (OUXUN_HOME, else under the user's data folder) with Documents/ and
// Library/Caches/. Every folder is created on first use, private to the user (0700).
class AppFolders {
public:
    static QString home();
    static QString documents();
    static QString library();
    static QString caches();
    // A file inside Documents/.
    static QString documentPath(const QString &name);
    // The same path without making the folders: for a look at a file that may not be there yet.
    static QString documentPathAsIs(const QString &name);
    // Makes the folder (and its parents inside home) with mode 0700; returns it.
    static QString ensure(const QString &path);
};
