#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// The system messages pushed by the operator, kept in "message.db" for every driver who used the
// device; reads are filtered to the stored driver. One connection, main thread only, and every
// value is bound, never spliced into the statement.
class QZMessageManageTool {
public:
    static QZMessageManageTool &instance();

    // Stores a row ("create_time", "message_type", "content", "readFlag", "user_id") unless the same
    // content was already stored at the same time. A row whose second another row holds (create_time
    // is unique) is stored at the next free second after it.
    void insertMessageToMessageListTableWithData(const QVariantMap &row);
    // The stored driver's rows, newest first, each with "message_id" and the five texts.
    QList<QVariantMap> queryMessageToMessageListTable();
    int queryUnreadMessageToMessageListTable();
    void updateMessageToMessageListTableWithMessageId(const QString &messageId);

    bool isOpen() const;
    static QString filePath();
    // Closes the database and opens it again, as a new process would (tests).
    void reopen();

    ~QZMessageManageTool();

private:
    QZMessageManageTool();
    void open();
    void close();
    QString currentUserId() const;

    QString connection_;
    bool open_ = false;
};
