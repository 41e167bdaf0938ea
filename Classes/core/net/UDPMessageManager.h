#pragma once

#include <QSet>
#include <QString>

// The message ids the real-time channel has seen since launch (kept only in memory). A hashed set:
// the list grows by one entry for every new message for the life of the process.
class UDPMessageManager {
public:
    static UDPMessageManager &sharedInstance();

    void addMessageIdToMessageManager(const QString &messageId) { messages_.insert(messageId); }
    bool isMsgIdInMessageManager(const QString &messageId) const { return messages_.contains(messageId); }
    qsizetype count() const { return messages_.size(); }
    // Forgets every id, as a new launch would (tests).
    void clear() { messages_.clear(); }

private:
    UDPMessageManager() = default;
    QSet<QString> messages_;
};
