#pragma once

#include <QList>

#include <functional>

namespace OuxunOperator {

// An in-memory log that keeps its newest entries only, so an operator left running for days does not
// grow without end. Every entry gets a sequence number (0, 1, 2, ... over the life of the log) that
// still finds it while it is kept.
//
// The log may also be bounded in bytes, for entries that carry payloads (request bodies, files): with
// a size function, the oldest entries go until the kept ones hold at most that many bytes together.
// The newest entry always stays; an owner whose single entry may be larger than the whole bound trims
// it before appending.
template <typename T>
class BoundedLog {
public:
    using SizeOf = std::function<qint64(const T &)>;

    explicit BoundedLog(qsizetype capacity, qint64 byteCapacity = 0, SizeOf sizeOf = {})
        : capacity_(qMax<qsizetype>(1, capacity)), byteCapacity_(byteCapacity), sizeOf_(std::move(sizeOf))
    {
    }

    // Appends an entry; returns the entries dropped to make room for it, oldest first.
    QList<T> append(T entry)
    {
        const qint64 size = sizeOf_ ? sizeOf_(entry) : 0;
        entries_.append(std::move(entry));
        sizes_.append(size);
        bytes_ += size;
        return trim();
    }
    // Sequence number of the newest entry (-1 before any).
    qint64 lastSequence() const { return dropped_ + entries_.size() - 1; }
    // The entry of that sequence number, nullptr once dropped. After changing what it holds, call
    // resized() with its sequence number.
    T *find(qint64 sequence)
    {
        const qint64 index = sequence - dropped_;
        return index >= 0 && index < entries_.size() ? &entries_[index] : nullptr;
    }
    // Counts the entry's size again after a change; older entries go when the log is now too large.
    QList<T> resized(qint64 sequence)
    {
        const qint64 index = sequence - dropped_;
        if (!sizeOf_ || index < 0 || index >= entries_.size())
            return {};
        const qint64 size = sizeOf_(entries_.at(index));
        bytes_ += size - sizes_.at(index);
        sizes_[index] = size;
        return trim();
    }
    const QList<T> &entries() const { return entries_; }
    // Bytes the kept entries hold, by the size function (0 without one).
    qint64 bytes() const { return bytes_; }
    qint64 byteCapacity() const { return byteCapacity_; }
    void clear()
    {
        dropped_ += entries_.size();
        entries_.clear();
        sizes_.clear();
        bytes_ = 0;
    }
    QList<T> setCapacity(qsizetype capacity)
    {
        capacity_ = qMax<qsizetype>(1, capacity);
        return trim();
    }
    // 0: no bound in bytes.
    QList<T> setByteCapacity(qint64 bytes)
    {
        byteCapacity_ = qMax<qint64>(0, bytes);
        return trim();
    }

private:
    bool tooLarge() const
    {
        return entries_.size() > capacity_ || (byteCapacity_ > 0 && bytes_ > byteCapacity_ && entries_.size() > 1);
    }
    QList<T> trim()
    {
        QList<T> gone;
        while (tooLarge()) {
            gone.append(entries_.takeFirst());
            bytes_ -= sizes_.takeFirst();
            ++dropped_;
        }
        return gone;
    }

    QList<T> entries_;
    QList<qint64> sizes_;
    qint64 bytes_ = 0;
    qint64 dropped_ = 0;
    qsizetype capacity_;
    qint64 byteCapacity_;
    SizeOf sizeOf_;
};

} // namespace OuxunOperator
