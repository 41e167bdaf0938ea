#include "LocationService.h"

#include "AppConfig.h"
#include "Clock.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QNmeaPositionInfoSource>
#include <algorithm>
#include <optional>

// A sequential device that the replay writes fixes into, read by the NMEA source as it would read
// a serial port.
class NmeaFeed : public QIODevice {
public:
    explicit NmeaFeed(QObject *parent) : QIODevice(parent) { open(QIODevice::ReadOnly); }
    void push(const QByteArray &data)
    {
        buffer_.append(data);
        emit readyRead();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return buffer_.size() + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return buffer_.contains('\n') || QIODevice::canReadLine(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, buffer_.size());
        std::memcpy(data, buffer_.constData(), static_cast<size_t>(n));
        buffer_.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray buffer_;
};

namespace {
constexpr qint64 kMaxLogSize = 32 * 1024 * 1024;
constexpr int kMaxSentence = 1000; // the NMEA source reads lines into a buffer of 1 KiB
constexpr double kDefaultStep = 1.0;
constexpr double kMaxStep = 60.0;

std::optional<LocationService::BackgroundRefreshStatus> &statusOverride()
{
    static std::optional<LocationService::BackgroundRefreshStatus> status;
    return status;
}

// The time of day, in seconds, that a sentence carries, if it is one of the sentences that carry it.
std::optional<double> timeOfDay(const QByteArray &sentence)
{
    const int star = sentence.indexOf('*');
    const QList<QByteArray> fields = (star < 0 ? sentence : sentence.left(star)).split(',');
    if (fields.isEmpty() || fields[0].size() < 4)
        return std::nullopt;
    const QByteArray type = fields[0].right(3);
    int index = -1;
    if (type == "RMC" || type == "GGA" || type == "ZDA")
        index = 1;
    else if (type == "GLL")
        index = 5;
    if (index < 0 || fields.size() <= index || fields[index].size() < 6)
        return std::nullopt;
    const QByteArray t = fields[index];
    bool okH = false, okM = false, okS = false;
    const int h = t.left(2).toInt(&okH);
    const int m = t.mid(2, 2).toInt(&okM);
    const double s = t.mid(4).toDouble(&okS);
    if (!okH || !okM || !okS || h > 23 || m > 59 || s >= 61)
        return std::nullopt;
    return h * 3600.0 + m * 60.0 + s;
}
} // namespace

LocationService::BackgroundRefreshStatus LocationService::backgroundRefreshStatus()
{
    if (statusOverride())
        return *statusOverride();
    switch (AppConfig::integer(QStringLiteral("BACKGROUND_REFRESH"), 2)) {
    case 0:
        return BackgroundRefreshStatus::Restricted;
    case 1:
        return BackgroundRefreshStatus::Denied;
    default:
        return BackgroundRefreshStatus::Available;
    }
}

void LocationService::setBackgroundRefreshStatus(BackgroundRefreshStatus status) { statusOverride() = status; }

void LocationService::resetBackgroundRefreshStatus() { statusOverride().reset(); }

// One NMEA log replayed as a GPS device, shared by the services that name it.
class NmeaDevice : public QObject {
public:
    static NmeaDevice *attach(const QString &path, LocationService *service);
    void detach(LocationService *service);
    QGeoPositionInfo last() const { return last_; }

private:
    struct Epoch {
        QByteArray sentences; // every sentence of one fix, each ending in "\r\n"
        double delay = 1.0;   // seconds until the next fix in the log
    };
    explicit NmeaDevice(const QString &path) : path_(path) {}
    static QHash<QString, NmeaDevice *> &devices();
    static QVector<Epoch> readLog(const QString &path);
    void beginPass();
    void feedNext();
    void endPass();

    QString path_;
    QList<QPointer<LocationService>> services_;
    bool running_ = false;
    QVector<Epoch> epochs_;
    int next_ = 0;
    quint64 pass_ = 0;
    NmeaFeed *feed_ = nullptr;
    QNmeaPositionInfoSource *source_ = nullptr;
    QPointer<Timer> timer_;
    QGeoPositionInfo last_;
};

QHash<QString, NmeaDevice *> &NmeaDevice::devices()
{
    static QHash<QString, NmeaDevice *> all;
    return all;
}

NmeaDevice *NmeaDevice::attach(const QString &path, LocationService *service)
{
    NmeaDevice *device = devices().value(path);
    if (!device) {
        device = new NmeaDevice(path);
        devices().insert(path, device);
    }
    device->services_.append(service);
    service->device_ = device; // before any fix, which may stop the service again
    if (!device->running_) {
        device->running_ = true;
        device->epochs_ = readLog(path);
        if (!device->epochs_.isEmpty())
            device->beginPass(); // no positions without fixes, as on a device without a fix
    } else if (device->last_.isValid()) {
        service->deliver(device->last_);
    }
    return device;
}

void NmeaDevice::detach(LocationService *service)
{
    services_.removeAll(service);
    services_.removeAll(nullptr);
    if (!services_.isEmpty())
        return;
    running_ = false;
    if (timer_)
        timer_->invalidate();
    endPass();
    epochs_.clear();
    if (devices().value(path_) == this)
        devices().remove(path_);
    deleteLater(); // it may be inside its own source's signal
}

LocationService::LocationService(QObject *parent) : QObject(parent) {}

LocationService::~LocationService() { stopUserLocationService(); }

void LocationService::setLogFile(const QString &path)
{
    logFile_ = path;
    logFileSet_ = true;
}

QString LocationService::logFile() const
{
    return logFileSet_ ? logFile_ : AppConfig::text(QStringLiteral("NMEA_FILE"), QString());
}

// Splits a log into fixes: a new fix begins where a sentence carries a time of day other than the
// current fix's. Lines that are no sentence, or too long for one, are left out.
QVector<NmeaDevice::Epoch> NmeaDevice::readLog(const QString &path)
{
    QVector<Epoch> epochs;
    if (path.isEmpty())
        return epochs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Location: cannot read the NMEA log" << path << ':' << file.errorString();
        return epochs;
    }
    const qint64 size = file.size();
    if (size > kMaxLogSize)
        qWarning().noquote() << "Location: the NMEA log" << path << "is larger than" << kMaxLogSize << "bytes; its start is replayed";
    // A read of a given length takes a buffer of that length first: a log of a few lines must not
    // cost the whole limit. A file that tells no size (a pipe) is read up to the limit.
    const QByteArray data = file.read(size > 0 ? std::min(size, kMaxLogSize) : kMaxLogSize);

    QVector<std::optional<double>> times; // the time of day of each fix, once a sentence gives it
    for (QByteArray line : data.split('\n')) {
        line = line.trimmed();
        if (line.size() < 6 || line.size() > kMaxSentence || line[0] != '$')
            continue;
        const std::optional<double> t = timeOfDay(line);
        if (epochs.isEmpty() || (t && times.last() && *t != *times.last())) {
            epochs.append(Epoch{});
            times.append(t);
        } else if (t && !times.last()) {
            times.last() = t;
        }
        epochs.last().sentences += line + "\r\n";
    }
    for (int i = 0; i + 1 < epochs.size(); ++i) {
        double step = kDefaultStep;
        if (times[i] && times[i + 1]) {
            double dt = *times[i + 1] - *times[i];
            if (dt < 0)
                dt += 86400.0; // past midnight
            if (dt > 0 && dt <= kMaxStep)
                step = dt;
        }
        epochs[i].delay = step;
    }
    return epochs;
}

void LocationService::startUserLocationService()
{
    if (updating_)
        return;
    updating_ = true;
    NmeaDevice::attach(logFile(), this);
}

void LocationService::stopUserLocationService()
{
    if (!updating_)
        return;
    updating_ = false;
    if (device_)
        device_->detach(this);
    device_ = nullptr;
}

void LocationService::deliver(const QGeoPositionInfo &info)
{
    if (!updating_)
        return;
    last_ = info;
    last_.setTimestamp(Clock::nowDateTime().toUTC());
    emit didUpdateUserLocation(last_);
}

// One pass over the log with a fresh NMEA source: the source drops fixes older than the last one it
// delivered, and every pass starts again at the log's first time.
void NmeaDevice::beginPass()
{
    endPass();
    ++pass_;
    feed_ = new NmeaFeed(this);
    source_ = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, this);
    source_->setDevice(feed_);
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (!running_ || !info.isValid())
            return;
        last_ = info;
        const QList<QPointer<LocationService>> services = services_;
        for (const QPointer<LocationService> &service : services) {
            if (service && running_)
                service->deliver(info);
        }
    });
    source_->startUpdates();
    next_ = 0;
    feedNext();
}

void NmeaDevice::endPass()
{
    if (source_) {
        source_->stopUpdates();
        source_->deleteLater();
        source_ = nullptr;
    }
    if (feed_) {
        feed_->deleteLater();
        feed_ = nullptr;
    }
}

void NmeaDevice::feedNext()
{
    if (!running_ || !feed_)
        return;
    const quint64 pass = pass_;
    const double delay = epochs_[next_].delay;
    const QByteArray sentences = epochs_[next_].sentences;
    ++next_;
    feed_->push(sentences);
    if (!running_ || pass != pass_)
        return; // a listener stopped or restarted the service meanwhile
    if (next_ < epochs_.size())
        timer_ = after(delay, this, [this] { feedNext(); });
    else
        timer_ = after(kDefaultStep, this, [this] { beginPass(); });
}
