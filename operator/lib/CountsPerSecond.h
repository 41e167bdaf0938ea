#pragma once

#include "OperatorClock.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

namespace OuxunOperator {

// Counts, by kind, what peers do that a server of the operator refuses, so that a flood of it is one
// line of the log a second rather than a line each. The second is the operator's clock's, from the first
// event counted: its line goes with the first event after it, or when a timer finds it over (so with a
// test's clock standing still, once that clock has moved and another event comes). While nothing is
// counted, no timer runs and nothing is written.
class CountsPerSecond {
public:
    // `kindText` names a kind for the line ("not registered within 30 s"); `write` gets the events of
    // the second and "3 <kind>, 1 <kind>" for the kinds that came, in the order of the kinds.
    CountsPerSecond(OperatorClock &clock, int kinds, std::function<QString(int kind)> kindText,
                    std::function<void(int total, const QString &counts)> write)
        : clock_(clock), counts_(kinds, 0), kindText_(std::move(kindText)), write_(std::move(write))
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.nowMs();
            if (secondOver(now))
                flush();
            else
                timer_.start(int(1000 - (now - sinceMs_)));
        });
    }

    void count(int kind)
    {
        const qint64 now = clock_.nowMs();
        if (total_ > 0 && secondOver(now))
            flush();
        if (total_ == 0) {
            sinceMs_ = now;
            timer_.start(1000);
        }
        ++counts_[kind];
        ++total_;
    }

    // Writes what has been counted, its second over or not (as the server stops).
    void flush()
    {
        timer_.stop();
        if (total_ == 0)
            return;
        QStringList parts;
        for (qsizetype kind = 0; kind < counts_.size(); ++kind) {
            if (counts_[kind] > 0)
                parts.append(QStringLiteral("%1 %2").arg(counts_[kind]).arg(kindText_(int(kind))));
            counts_[kind] = 0;
        }
        write_(std::exchange(total_, 0), parts.join(QStringLiteral(", ")));
    }

private:
    // A second on the operator's clock, or that clock went back.
    bool secondOver(qint64 now) const { return now - sinceMs_ >= 1000 || now < sinceMs_; }

    OperatorClock &clock_;
    QList<int> counts_;
    int total_ = 0;
    qint64 sinceMs_ = 0;  // the first event of the second
    std::function<QString(int)> kindText_;
    std::function<void(int, const QString &)> write_;
    QTimer timer_;
};

} // namespace OuxunOperator
