#include "QZMessageManageTool.h"

#include "AppFolders.h"
#include "QZUserInformationTool.h"
#include "ValueText.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

Q_LOGGING_CATEGORY(lcMessageStore, "ouxun.messages", QtInfoMsg)

namespace {
const char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// The second after a "yyyy-MM-dd HH:mm:ss" text, counted on the calendar (no time zone can skip or
// repeat it); empty when the text is not such a time.
QString nextSecond(const QString &time)
{
    QDateTime t = QDateTime::fromString(time, QLatin1String(kTimeFormat));
    if (!t.isValid())
        return {};
    t = QDateTime(t.date(), t.time(), Qt::UTC).addSecs(1);
    return t.toString(QLatin1String(kTimeFormat));
}

// The table as the app has always made it; the blanks are part of the statement.
const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS t_Message (             message_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
    "             create_time TIMESTAMP NOT NULL UNIQUE,             message_type INTEGER,"
    "             content TEXT,            readFlag INTEGER,            user_id TEXT)";

QVariant text(const QVariantMap &row, const char *key)
{
    const QVariant v = row.value(QLatin1String(key));
    return v.isValid() ? QVariant(v.toString()) : QVariant(QMetaType::fromType<QString>());
}
} // namespace

QZMessageManageTool &QZMessageManageTool::instance()
{
    static QZMessageManageTool tool;
    return tool;
}

QZMessageManageTool::QZMessageManageTool() : connection_(QStringLiteral("ouxun-message-store")) { open(); }

QZMessageManageTool::~QZMessageManageTool() { close(); }

QString QZMessageManageTool::filePath() { return AppFolders::documentPath(QStringLiteral("message.db")); }

void QZMessageManageTool::open()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(filePath());
    open_ = db.open();
    if (!open_)
        return;
    QSqlQuery query(db);
    query.exec(QString::fromLatin1(kCreateTable));
}

void QZMessageManageTool::close()
{
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    open_ = false;
}

void QZMessageManageTool::reopen()
{
    close();
    open();
}

bool QZMessageManageTool::isOpen() const { return open_; }

QString QZMessageManageTool::currentUserId() const
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    return driver ? driver->user_id : QString();
}

void QZMessageManageTool::insertMessageToMessageListTableWithData(const QVariantMap &row)
{
    if (!open_)
        return;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const QVariant content = text(row, "content");
    QVariant createTime = text(row, "create_time");

    // create_time is unique over the table and counts whole seconds, so a message received in a
    // second that another one holds takes the next free second: every message is kept, and the
    // times still list them in the order they came. The same content found at any second on that
    // way is the same message come again (on the other channel, say) and is not stored twice.
    QSqlQuery taken(db);
    taken.prepare(QStringLiteral("SELECT create_time, content FROM t_Message WHERE create_time >= ? ORDER BY create_time ASC"));
    taken.addBindValue(createTime);
    if (taken.exec()) {
        while (taken.next()) {
            const QString time = taken.value(0).toString();
            if (time != createTime.toString())
                break; // a free second before the next taken one
            if (taken.value(1).toString() == content.toString())
                return;
            const QString next = nextSecond(time);
            if (next.isEmpty())
                break;
            createTime = next;
        }
    }

    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO t_Message(create_time,message_type,content,readFlag,user_id)VALUES(?,?,?,?,?)"));
    insert.addBindValue(createTime);
    insert.addBindValue(text(row, "message_type"));
    insert.addBindValue(content);
    insert.addBindValue(text(row, "readFlag"));
    insert.addBindValue(text(row, "user_id"));
    if (!insert.exec())
        qCWarning(lcMessageStore) << "message not stored:" << insert.lastError().text();
}

QList<QVariantMap> QZMessageManageTool::queryMessageToMessageListTable()
{
    QList<QVariantMap> rows;
    if (!open_)
        return rows;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("SELECT * FROM t_Message WHERE user_id = ? ORDER BY create_time DESC"));
    const QString userId = currentUserId();
    query.addBindValue(userId.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(userId));
    if (!query.exec())
        return rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), query.value(i).toString());
        rows.append(row);
    }
    return rows;
}

int QZMessageManageTool::queryUnreadMessageToMessageListTable()
{
    if (!open_)
        return 0;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("SELECT * FROM t_Message WHERE user_id = ? ORDER BY create_time ASC"));
    const QString userId = currentUserId();
    query.addBindValue(userId.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(userId));
    if (!query.exec())
        return 0;
    const int readFlag = query.record().indexOf(QStringLiteral("readFlag"));
    int unread = 0;
    while (query.next()) {
        if (ValueText::intValue(query.value(readFlag).toString()) == 1)
            ++unread;
    }
    return unread;
}

void QZMessageManageTool::updateMessageToMessageListTableWithMessageId(const QString &messageId)
{
    if (!open_)
        return;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("UPDATE t_Message SET readFlag = ? WHERE message_id = ?"));
    query.addBindValue(QStringLiteral("0"));
    query.addBindValue(messageId);
    query.exec();
}
