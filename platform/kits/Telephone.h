#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>

// The phone's dialer. A desktop has none, so a call asked for through a "tel:" address is recorded
// and logged instead of dialled; a "telprompt:" address first asks the driver, in an alert with the
// number, and is recorded only when the driver confirms. Once made, it also takes every "tel:" and
// "telprompt:" address opened through QDesktopServices, so none of them reaches the desktop's own
// handlers.
class Telephone : public QObject {
    Q_OBJECT
public:
    struct Call {
        QString number; // as the address gives it, e.g. "400-123-4567"
        QString address;
        double time = 0; // Clock seconds
    };

    static Telephone &shared();

    // The number of a call address ("tel:N", "tel://N", "telprompt://N"), or a null QString when the
    // address is no call: another scheme, no digit, or characters a dialer does not take. Pass the
    // address as text where you can: QUrl reads "tel://10086" as a host and turns it into 0.0.39.102.
    static QString numberFromAddress(const QString &address);
    static QString numberFromURL(const QUrl &url) { return numberFromAddress(url.toString(QUrl::FullyEncoded)); }
    static bool canOpenURL(const QString &address) { return !numberFromAddress(address).isNull(); }

    // The device's model name as the phone reports it: the setting DEVICE_MODEL, "iPhone" by default
    // (the simulator answers "iPhone Simulator", an iPod "iPod touch").
    static QString deviceModel();

    QVector<Call> calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

public slots:
    // Asks for the call; false (and nothing recorded) when the address is no call. A "telprompt:"
    // address answers true once its alert shows.
    bool openURL(const QString &address);
    bool openURL(const QUrl &url) { return openURL(url.toString(QUrl::FullyEncoded)); }

signals:
    void callRequested(const QString &number);

private:
    Telephone();
    void record(const QString &number, const QString &address);

    QVector<Call> calls_;
};
