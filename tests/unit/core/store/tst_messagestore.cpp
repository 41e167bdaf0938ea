#include "QZMessageManageTool.h"
#include "QZUserInformationTool.h"
#include "TestHome.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
void storeDriver(const QString &userId)
{
    QZUserInformationModel driver;
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = userId;
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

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
    void insertKeepsOneRowPerSecond_data();
    void insertKeepsOneRowPerSecond();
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
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
    db.setDatabaseName(QZMessageManageTool::filePath());
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT sql FROM sqlite_master WHERE name = 't_Message'") && q.next());
    const QString expected = "CREATE TABLE t_Message (" + QString(13, ' ')
        + "message_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL," + QString(13, ' ')
        + "create_time TIMESTAMP NOT NULL UNIQUE," + QString(13, ' ') + "message_type INTEGER," + QString(13, ' ')
        + "content TEXT," + QString(12, ' ') + "readFlag INTEGER," + QString(12, ' ') + "user_id TEXT)";
    QCOMPARE(q.value(0).toString(), expected); // SQLite keeps the text without "IF NOT EXISTS"
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("peek");
}

void MessageStoreTest::insertKeepsOneRowPerSecond_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("two messages in one second") << QStringList{"2016-11-24 10:00:00", "2016-11-24 10:00:00"}
                                                << QStringList{"first", "second"} << QStringList{"first"};
    QTest::newRow("the same message twice") << QStringList{"2016-11-24 10:00:00", "2016-11-24 10:00:00"}
                                            << QStringList{"same", "same"} << QStringList{"same"};
    QTest::newRow("one second apart") << QStringList{"2016-11-24 10:00:00", "2016-11-24 10:00:01"}
                                      << QStringList{"same", "same"} << QStringList{"same", "same"};
}

void MessageStoreTest::insertKeepsOneRowPerSecond()
{
    QFETCH(QStringList, times);
    QFETCH(QStringList, contents);
    QFETCH(QStringList, stored);
    auto &store = QZMessageManageTool::instance();
    for (int i = 0; i < times.size(); ++i)
        store.insertMessageToMessageListTableWithData(row(times[i], contents[i], "7"));
    QStringList got;
    for (const QVariantMap &r : store.queryMessageToMessageListTable())
        got << r.value("content").toString();
    QCOMPARE(got, stored);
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
    QCOMPARE(rows[0].keys(), (QStringList{"content", "create_time", "message_id", "message_type", "readFlag", "user_id"}));
    QCOMPARE(rows[0].value("message_type").toString(), QString("3"));
    QCOMPARE(rows[1].value("message_id").toString(), QString("1"));
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 2);

    storeDriver("8");
    QCOMPARE(store.queryMessageToMessageListTable().size(), 1);
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 1);
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    QVERIFY(store.queryMessageToMessageListTable().isEmpty());
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 0);
}

void MessageStoreTest::markingReadLowersTheUnreadCount()
{
    auto &store = QZMessageManageTool::instance();
    for (int i = 0; i < 6; ++i)
        store.insertMessageToMessageListTableWithData(row(QString("2016-11-24 10:00:0%1").arg(i), "m", "7"));
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 6);
    store.updateMessageToMessageListTableWithMessageId("5");
    store.updateMessageToMessageListTableWithMessageId("99"); // no such row
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 5);
    for (const QVariantMap &r : store.queryMessageToMessageListTable())
        QCOMPARE(r.value("readFlag").toString(), QString(r.value("message_id") == "5" ? "0" : "1"));
}

void MessageStoreTest::rowSurvivesARestart()
{
    auto &store = QZMessageManageTool::instance();
    store.insertMessageToMessageListTableWithData(row("2016-11-24 10:00:00", "您有一条新消息", "7"));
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
    store.updateMessageToMessageListTableWithMessageId("1 OR 1=1");
    storeDriver("7' OR '1'='1");
    QVERIFY(store.queryMessageToMessageListTable().isEmpty());
    storeDriver("7");
    const QList<QVariantMap> rows = store.queryMessageToMessageListTable();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value("content").toString(), hostile);
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 2);
}

void MessageStoreTest::unopenableDatabaseAnswersEmpty()
{
    auto &store = QZMessageManageTool::instance();
    QFile::remove(QZMessageManageTool::filePath());
    QVERIFY(QDir().mkpath(QZMessageManageTool::filePath())); // a folder where the file should be
    store.reopen();
    store.insertMessageToMessageListTableWithData(row("2016-11-24 10:00:00", "lost", "7"));
    QVERIFY(store.queryMessageToMessageListTable().isEmpty());
    QCOMPARE(store.queryUnreadMessageToMessageListTable(), 0);
    QDir().rmdir(QZMessageManageTool::filePath());
    store.reopen();
    QVERIFY(store.isOpen());
}

QTEST_MAIN(MessageStoreTest)
#include "tst_messagestore.moc"
