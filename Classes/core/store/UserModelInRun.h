#pragma once

#include <QVariant>

// What the app knows while it runs and never stores: duty state, last position, payment QR paths.
class UserModelInRun {
public:
    static UserModelInRun &SharedModel();

    qint16 driverState() const { return driverState_; }
    void setDriverState(qint16 state) { driverState_ = state; }
    double longitude() const { return longitude_; }
    void setLongitude(double v) { longitude_ = v; }
    double latitude() const { return latitude_; }
    void setLatitude(double v) { latitude_ = v; }
    // As the profile reply gave them: a text, JSON null, or nothing.
    QVariant wx_qr() const { return wx_qr_; }
    void setWx_qr(const QVariant &v) { wx_qr_ = v; }
    QVariant alipay_qr() const { return alipay_qr_; }
    void setAlipay_qr(const QVariant &v) { alipay_qr_ = v; }

    // Back to the values of a new launch (tests).
    void reset() { *this = UserModelInRun(); }

private:
    UserModelInRun() = default;
    qint16 driverState_ = 0;
    double longitude_ = 0;
    double latitude_ = 0;
    QVariant wx_qr_;
    QVariant alipay_qr_;
};
