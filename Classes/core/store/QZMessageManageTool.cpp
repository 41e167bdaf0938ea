#include "QZMessageManageTool.h"

#include "AppFolders.h"
#include "QZUserInformationTool.h"
#include "ValueText.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {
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
    QSqlQuery duplicate(db);
    duplicate.prepare(QStringLiteral("SELECT * FROM t_Message WHERE content = ? AND create_time = ?"));
    duplicate.addBindValue(text(row, "content"));
    duplicate.addBindValue(text(row, "create_time"));
    if (duplicate.exec() && duplicate.next())
        return;

    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO t_Message(create_time,message_type,content,readFlag,user_id)VALUES(?,?,?,?,?)"));
    insert.addBindValue(text(row, "create_time"));
    insert.addBindValue(text(row, "message_type"));
    insert.addBindValue(text(row, "content"));
    insert.addBindValue(text(row, "readFlag"));
    insert.addBindValue(text(row, "user_id"));
    insert.exec();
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
