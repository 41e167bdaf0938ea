#pragma once

#include <QList>

#include <optional>

namespace OuxunOperator {

// An in-memory log that keeps its newest entries only, so an operator left running for days does not
// grow without end. Every entry gets a sequence number (0, 1, 2, ... over the life of the log) that
// still finds it while it is kept.
template <typename T>
class BoundedLog {
public:
    explicit BoundedLog(qsizetype capacity) : capacity_(qMax<qsizetype>(1, capacity)) {}

    // Appends an entry; the oldest one when the log was full.
    std::optional<T> append(T entry)
    {
        entries_.append(std::move(entry));
        if (entries_.size() <= capacity_)
            return std::nullopt;
        ++dropped_;
        return entries_.takeFirst();
    }
    // Sequence number of the newest entry (-1 before any).
    qint64 lastSequence() const { return dropped_ + entries_.size() - 1; }
    // The entry of that sequence number, nullptr once dropped.
    T *find(qint64 sequence)
    {
        const qint64 index = sequence - dropped_;
        return index >= 0 && index < entries_.size() ? &entries_[index] : nullptr;
    }
    const QList<T> &entries() const { return entries_; }
    void clear()
    {
        dropped_ += entries_.size();
        entries_.clear();
    }
    void setCapacity(qsizetype capacity)
    {
        capacity_ = qMax<qsizetype>(1, capacity);
        while (entries_.size() > capacity_) {
            entries_.removeFirst();
            ++dropped_;
        }
    }

private:
    QList<T> entries_;
    qint64 dropped_ = 0;
    qsizetype capacity_;
};

} // namespace OuxunOperator
