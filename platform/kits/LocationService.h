#pragma once

#include <QGeoPositionInfo>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class NmeaDevice;

// The map kit's location service. Positions come from an NMEA log, the way a GPS receiver on Linux
// delivers them: the log named by the setting NMEA_FILE (env OUXUN_NMEA_FILE; a file path or a
// resource path such as ":/nmea/beijing-loop.nmea") is replayed at its own pace on the platform
// Clock, over and over, through Qt Positioning's NMEA source. Without a log there are no positions.
// Each position carries the time at which it is delivered.
//
// The log is one device: every started service that names the same log shares one replay (the app's
// service and a screen's own get the same positions), and a service that starts while the replay
// runs gets the device's last position at once. The replay begins with the first service to start
// and ends with the last to stop.
//
// The device's background-refresh status (0 restricted, 1 denied, 2 available) lives here too:
// available unless the setting BACKGROUND_REFRESH says otherwise or a test sets it.
class LocationService : public QObject {
    Q_OBJECT
public:
    enum class BackgroundRefreshStatus { Restricted = 0, Denied = 1, Available = 2 };
    Q_ENUM(BackgroundRefreshStatus)

    static BackgroundRefreshStatus backgroundRefreshStatus();
    static void setBackgroundRefreshStatus(BackgroundRefreshStatus status);
    // Back to what the setting says.
    static void resetBackgroundRefreshStatus();

    explicit LocationService(QObject *parent = nullptr);
    ~LocationService() override;

    // The log to replay; the setting NMEA_FILE until set here. Takes effect at the next start.
    void setLogFile(const QString &path);
    QString logFile() const;

    // A desktop process is never suspended, so updates go on in the background either way; the
    // flag is kept for what the app asked.
    void setAllowsBackgroundLocationUpdates(bool allows) { allowsBackground_ = allows; }
    bool allowsBackgroundLocationUpdates() const { return allowsBackground_; }

    void startUserLocationService();
    void stopUserLocationService();
    bool isUpdating() const { return updating_; }

    // The last position delivered, or an invalid one.
    QGeoPositionInfo lastLocation() const { return last_; }

signals:
    void didUpdateUserLocation(const QGeoPositionInfo &location);

private:
    friend class NmeaDevice;
    void deliver(const QGeoPositionInfo &info);

    QString logFile_;
    bool logFileSet_ = false;
    bool allowsBackground_ = false;
    bool updating_ = false;
    QPointer<NmeaDevice> device_;
    QGeoPositionInfo last_;
};
