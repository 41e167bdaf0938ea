#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the app's folder (OUXUN_HOME) at a fresh temporary folder for the life of a test fixture,
// and reopens the user defaults there.
class TestHome {
public:
    TestHome();
    ~TestHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};
