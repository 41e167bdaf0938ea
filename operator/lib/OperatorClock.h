#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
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
    // The machine's monotonic clock in microseconds (CLOCK_MONOTONIC on Linux): comparable with the
    // same clock read in another process, so a benchmark can time a message from here to the app.
    static qint64 monotonicUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    std::function<qint64()> source_;
};

} // namespace OuxunOperator
