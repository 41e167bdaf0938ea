#pragma once

#include <QString>
#include <QVariantMap>

// One stored system message as the message centre lists it. Every field is a text and may be empty
// (a row without the key). create_time() is what the driver reads ("刚刚", "5分钟前", "08:05",
// "昨天 08:05", "03-07 08:05"); the stored "yyyy-MM-dd HH:mm:ss" stays in storedCreateTime().
class QZMessageModel {
public:
    static QZMessageModel fromRow(const QVariantMap &row);

    QString message_id;
    QString content;
    QString message_type;
    QString user_id;
    QString readFlag;

    QString create_time() const;
    QString storedCreateTime() const { return create_time_; }
    void setCreate_time(const QString &text) { create_time_ = text; }

    // The display text of a stored time, seen now.
    static QString displayTime(const QString &stored);

private:
    QString create_time_;
};
