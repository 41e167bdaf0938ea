/*
 * Qt Test cases for the message store singleton, run against a SQLite file inside a fresh TestHome
 * for each test. They cover the table's stored CREATE text, how create_time collisions and
 * duplicates are settled on insert, per-driver listing newest first, read flags and the unread
 * count, reopening, bound values, and a path that cannot be opened. init builds the home first,
 * then reopens the store and saves driver "7" as the account. Listing and counting follow
 * whichever account is saved, so tests switch drivers with storeDriver and clear it with
 * removeAccount.
 */
#include "QZMessageManageTool.h"
#include "QZUserInformationTool.h"
#include "TestHome.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Fills every model field with "x" and then overrides user_id before saving. The saved account's
// user_id is what the store filters by, as rowsAreListedNewestFirstForTheCurrentDriverOnly shows.
void storeDriver(const QString &userId)
{
    QZUserInformationModel driver;
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = userId;
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

// A message of type 3 with readFlag "1". The unread tests count exactly these rows, and marking a
// row read turns its flag into "0".
QVariantMap row(const QString &time, const QString &content, const QString &userId)
{
    return {{"create_time", time}, {"message_type", "3"}, {"content", content}, {"readFlag", "1"}, {"user_id", userId}};
}
} // namespace

class MessageStoreTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        home_ = std::make_unique<TestHome>();
        QZMessageManageTool::instance().reopen();
        storeDriver("7");
    }
    void cleanup()
    {
        QZUserInformationTool::shareQZUserInformationTool().removeAccount();
        home_.reset();
    }

    void tableIsMadeWithItsExactStatement();
    void insertKeepsEveryMessageOnce_data();
    void insertKeepsEveryMessageOnce();
    void rowsAreListedNewestFirstForTheCurrentDriverOnly();
    void markingReadLowersTheUnreadCount();
    void rowSurvivesARestart();
    void valuesAreBoundNotSpliced();
    void unopenableDatabaseAnswersEmpty();

private:
    std::unique_ptr<TestHome> home_;
};

void MessageStoreTest::tableIsMadeWithItsExactStatement()
{
    QVERIFY(QZMessageManageTool::instance().isOpen());
    // A second connection, named "peek", to the store's own file, so the schema can be read from
    // sqlite_master.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
    db.setDatabaseName(QZMessageManageTool::filePath());
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT sql FROM sqlite_master WHERE name = 't_Message'") && q.next());
    // The comparison is exact, including the runs of 13 and 12 spaces inside the statement, so any
    // change to the CREATE text's layout fails here.
    const QString expected = "CREATE TABLE t_Message (" + QString(13, ' ')
        + "message_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL," + QString(13, ' ')
        + "create_time TIMESTAMP NOT NULL UNIQUE," + QString(13, ' ') + "message_type INTEGER," + QString(13, ' ')
        + "content TEXT," + QString(12, ' ') + "readFlag INTEGER," + QString(12, ' ') + "user_id TEXT)";
    QCOMPARE(q.value(0).toString(), expected); // SQLite keeps the text without "IF NOT EXISTS"
    // The query and the database handle are released before removeDatabase, because Qt warns when
    // a connection is removed while still in use.
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("peek");
}

void MessageStoreTest::insertKeepsEveryMessageOnce_data()
{
    // Each message as "time|content|driver", in the order received; what the first driver lists,
    // newest first, as "time|content".
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QStringList>("listed");
    // create_time is UNIQUE, so the second message of a second is stored one second later:
    // "second" lands at 10:00:01.
    QTest::newRow("two messages in one second")
        << QStringList{"10:00:00|first|7", "10:00:00|second|7"} << QStringList{"10:00:01|second", "10:00:00|first"};
    QTest::newRow("three in one second, in the order received")
        << QStringList{"10:00:00|a|7", "10:00:00|b|7", "10:00:00|c|7"}
        << QStringList{"10:00:02|c", "10:00:01|b", "10:00:00|a"};
    // "c" collides at 10:00:00 and finds 10:00:01 taken by "b", so it moves on to 10:00:02. "d" at
    // 10:00:03 is free.
    QTest::newRow("the next second already taken")
        << QStringList{"10:00:00|a|7", "10:00:01|b|7", "10:00:00|c|7", "10:00:03|d|7"}
        << QStringList{"10:00:03|d", "10:00:02|c", "10:00:01|b", "10:00:00|a"};
    // Driver 8's row holds 10:00:00, so driver 7's message moves to 10:00:01. Only driver 7's row
    // is listed.
    QTest::newRow("another driver's second") << QStringList{"10:00:00|theirs|8", "10:00:00|mine|7"}
                                             << QStringList{"10:00:01|mine"};
    // Same time, content and driver counts as one message and is kept once.
    QTest::newRow("the same message twice") << QStringList{"10:00:00|same|7", "10:00:00|same|7"}
                                            << QStringList{"10:00:00|same"};
    // "b" is moved to 10:00:01. When "b" comes again stamped 10:00:00 it matches that moved row
    // and is dropped, and so is the repeated "a".
    QTest::newRow("a moved message come again in its first second")
        << QStringList{"10:00:00|a|7", "10:00:00|b|7", "10:00:00|b|7", "10:00:00|a|7"}
        << QStringList{"10:00:01|b", "10:00:00|a"};
    // Equal content one second apart is two messages, so both are kept.
    QTest::newRow("one second apart") << QStringList{"10:00:00|same|7", "10:00:01|same|7"}
                                      << QStringList{"10:00:01|same", "10:00:00|same"};
    // Moving past 23:59:59 rolls the date over, so the expected time is written in full: fullTime
    // leaves strings longer than eight characters as they are.
    QTest::newRow("over the end of a day") << QStringList{"23:59:59|a|7", "23:59:59|b|7"}
                                           << QStringList{"2016-11-25 00:00:00|b", "23:59:59|a"};
}

void MessageStoreTest::insertKeepsEveryMessageOnce()
{
    QFETCH(QStringList, received);
    QFETCH(QStringList, listed);
    // Bare "hh:mm:ss" times (eight characters) get the fixed date prefixed.
    const auto fullTime = [](const QString &t) { return t.size() > 8 ? t : "2016-11-24 " + t; };
    auto &store = QZMessageManageTool::instance();
    for (const QString &m : received) {
        const QStringList f = m.split('|');
        store.insertMessageToMessageListTableWithData(row(fullTime(f[0]), f[1], f[2]));
    }
    QStringList expected;
    for (const QString &l : listed)
        expected << fullTime(l.section('|', 0, 0)) + '|' + l.section('|', 1);
    QStringList got;
    for (const QVariantMap &r : store.queryMessageToMessageListTable())
        got << r.value("create_time").toString() + '|' + r.value("content").toString();
    QCOMPARE(got, expected);
}

void MessageStoreTest::rowsAreListedNewestFirstForTheCurrentDriverOnly()
{
    auto &store = QZMessageManageTool::instance();
    store.insertMessageToMessageListTableWithData(row("2016-11-24 10:00:00", "older", "7"));
    store.insertMessageToMessageListTableWithData(row("2016-11-24 11:00:00", "newer", "7"));
    store.insertMessageToMessageListTableWithData(row("2016-11-24 12:00:00", "someone else's", "8"));
    const QList<QVariantMap> rows = store.queryMessageToMessageListTable();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value("content").toString(), QString("newer"));
    // QVariantMap keys come back sorted, so this checks that exactly these six columns are
    // returned.
    QCOMPARE(rows[0].keys(), (QStringList{"content", "create_time", "message_id", "message_type", "readFlag", "user_id"}));
    QCOMPARE(rows[0].value("message_type").toString(), QString("3"));
    // The oldest row is listed last and carries id 1, the first id in a fresh table.
    QCOMPARE(rows[1].value("message_id").toString(), QString("1"));
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 2);

    // Switching the account to driver 8 shows only the row stored under "8".
    storeDriver("8");
    QCOMPARE(store.queryMessageToMessageListTable().size(), 1);
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 1);
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    // With no saved account, nothing is listed and the unread count is 0.
    QVERIFY(store.queryMessageToMessageListTable().isEmpty());
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 0);
}

void MessageStoreTest::markingReadLowersTheUnreadCount()
{
    auto &store = QZMessageManageTool::instance();
    // Times 10:00:00 to 10:00:05 give six distinct rows with ids 1 to 6.
    for (int i = 0; i < 6; ++i)
        store.insertMessageToMessageListTableWithData(row(QString("2016-11-24 10:00:0%1").arg(i), "m", "7"));
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 6);
    store.updateMessageToMessageListTableWithMessageId("5");
    // An id that matches no row changes nothing, so the count drops by one only.
    store.updateMessageToMessageListTableWithMessageId("99"); // no such row
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 5);
    for (const QVariantMap &r : store.queryMessageToMessageListTable())
        QCOMPARE(r.value("readFlag").toString(), QString(r.value("message_id") == "5" ? "0" : "1"));
}

void MessageStoreTest::rowSurvivesARestart()
{
    auto &store = QZMessageManageTool::instance();
    store.insertMessageToMessageListTableWithData(row("2016-11-24 10:00:00", "您有一条新消息", "7"));
    // The store is reopened on the same file, and the Chinese text and the timestamp text must
    // come back unchanged.
    store.reopen();
    const QList<QVariantMap> rows = store.queryMessageToMessageListTable();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("content").toString(), QString("您有一条新消息"));
    QCOMPARE(rows[0].value("create_time").toString(), QString("2016-11-24 10:00:00"));
}

void MessageStoreTest::valuesAreBoundNotSpliced()
{
    auto &store = QZMessageManageTool::instance();
    const QString hostile = "x'); DELETE FROM t_Message; --";
    store.insertMessageToMessageListTableWithData(row("2016-11-24 10:00:00", "kept", "7"));
    store.insertMessageToMessageListTableWithData(row("2016-11-24 10:00:01", hostile, "7"));
    // Taken as one literal id, this string matches no row, so both rows stay unread (the count of
    // 2 checked below).
    store.updateMessageToMessageListTableWithMessageId("1 OR 1=1");
    // A user_id containing quotes matches no stored row, so the list is empty rather than every
    // row.
    storeDriver("7' OR '1'='1");
    QVERIFY(store.queryMessageToMessageListTable().isEmpty());
    storeDriver("7");
    const QList<QVariantMap> rows = store.queryMessageToMessageListTable();
    QCOMPARE(rows.size(), 2);
    // Row 0 is the newer 10:00:01 row, whose content is stored exactly as given.
    QCOMPARE(rows[0].value("content").toString(), hostile);
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 2);
}

void MessageStoreTest::unopenableDatabaseAnswersEmpty()
{
    auto &store = QZMessageManageTool::instance();
    QFile::remove(QZMessageManageTool::filePath());
    // A directory at the file's path keeps SQLite from opening the store.
    QVERIFY(QDir().mkpath(QZMessageManageTool::filePath())); // a folder where the file should be
    store.reopen();
    // While the store cannot open, the insert is lost without error, and queries answer empty and
    // 0.
    store.insertMessageToMessageListTableWithData(row("2016-11-24 10:00:00", "lost", "7"));
    QVERIFY(store.queryMessageToMessageListTable().isEmpty());
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 0);
    // rmdir works because the directory is still empty. After it, reopen must succeed again.
    QDir().rmdir(QZMessageManageTool::filePath());
    store.reopen();
    QVERIFY(store.isOpen());
}

QTEST_MAIN(MessageStoreTest)
#include "tst_messagestore.moc"
