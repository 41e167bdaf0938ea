#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace OuxunOperator {

// The operator's notion of "now". Tests whose app runs on a manual clock hand that clock in, so that
// signature timestamps and order times agree on both sides.
class OperatorClock {
public:
    qint64 nowMs() const { return source_ ? source_() : QDateTime::currentMSecsSinceEpoch(); }
    void setSource(std::function<qint64()> source) { source_ = std::move(source); }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // The wire's time text, local time: "yyyy-MM-dd HH:mm:ss".
    static QString text(const QDateTime &time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    QString nowText() const { return text(now()); }

private:
    std::function<qint64()> source_;
};

} // namespace OuxunOperator
