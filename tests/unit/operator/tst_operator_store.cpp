// The operator's database file across builds: an older file is brought up to date with its drivers
// and orders kept; a newer one, or one that is no database, is refused and left as it was.
#include "OperatorServer.h"
#include "OperatorStore.h"
#include "OperatorTestClient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace OuxunOperator;

namespace {

const QString kToken = QStringLiteral("tok-kept-across-builds");
constexpr qint64 kDriver = 10001;
constexpr qint64 kOrder = 7;

// A database file as a build of that schema version left it: its tables, one logged-in driver and
// one taken order.
void writeFileAtVersion(const QString &path, int version)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (int step = 0; step < qMax(version, 1) && step < OperatorStore::schemaVersion(); ++step) {
            for (const QString &statement : OperatorStore::schemaSteps().at(step))
                QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO drivers(id, mobile, name, city_id, token_hash, device_id)"
                                             " VALUES(?, ?, ?, 131, ?, 'DEV-A')")));
        query.addBindValue(kDriver);
        query.addBindValue(kMobile);
        query.addBindValue(QStringLiteral("张师傅"));
        query.addBindValue(QString::fromLatin1(QCryptographicHash::hash(kToken.toUtf8(), QCryptographicHash::Sha256).toHex()));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO orders(id, order_type, state, city_id, start_addr, tcer_id, money)"
                                             " VALUES(?, 1, 1, 131, ?, ?, 5)")));
        query.addBindValue(kOrder);
        query.addBindValue(QStringLiteral("东城区王府井大街1号"));
        query.addBindValue(kDriver);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

int userVersion(const QString &path)
{
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("PRAGMA user_version"), db);
            if (query.next())
                version = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return version;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Options optionsFor(const QString &path)
{
    Options options = Options::forTests();
    options.databasePath = path;
    return options;
}

} // namespace

class OperatorStoreTest : public QObject {
    Q_OBJECT
private slots:
    void olderFileIsUpgradedAndKeepsItsData_data();
    void olderFileIsUpgradedAndKeepsItsData();
    void unusableFileIsRefusedAndLeftUnchanged_data();
    void unusableFileIsRefusedAndLeftUnchanged();
    void newFileStartsAtTheCurrentVersion();
    void writesGoThroughALogOfTheOwnersOnly();
    void statementsAreReusedWithoutHoldingTheFile();
};

void OperatorStoreTest::olderFileIsUpgradedAndKeepsItsData_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 1") << 1;
    // Files written before the schema carried a version hold version 1's tables at user_version 0.
    QTest::newRow("before versions were counted") << 0;
}

void OperatorStoreTest::olderFileIsUpgradedAndKeepsItsData()
{
    QFETCH(int, version);
    QVERIFY(OperatorStore::schemaVersion() > 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("operator.sqlite"));
    writeFileAtVersion(path, version);

    OperatorServer server(optionsFor(path));
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QCOMPARE(server.driver(kDriver)->mobile, kMobile);
    QCOMPARE(server.driver(kDriver)->name, QStringLiteral("张师傅"));
    const QJsonObject order = server.order(kOrder);
    QCOMPARE(order.value(QStringLiteral("state")).toInt(), 1);
    QCOMPARE(order.value(QStringLiteral("start_addr")).toString(), QStringLiteral("东城区王府井大街1号"));

    // The driver's login still holds, and the operations that use the newer schema work on the file.
    OperatorTestClient client(server.apiHost(), server.options().signSalt);
    const QJsonObject login = client.call(QStringLiteral("Tc/tokenLogin"),
                                          {{"mobile", kMobile}, {"token", kToken}, {"device_id", "DEV-A"}},
                                          {kMobile, kToken, "DEV-A"}).object();
    QCOMPARE(login.value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(login.value(QStringLiteral("id")).toInteger(), kDriver);
    QCOMPARE(client.call(QStringLiteral("Yc/sendMsg"), {{"mobile", kMobile}}, {kMobile}).object().value("error").toInt(-1), 0);
    const QString code = server.lastSmsCode(kMobile);
    const QJsonObject smsLogin = client.call(QStringLiteral("Tc/validate2"),
                                             {{"mobile", kMobile}, {"device_type", "10"}, {"device_id", "DEV-A"},
                                              {"vcode", code}, {"pop_code", ""}},
                                             {kMobile, "10", "DEV-A", code, ""}).object();
    QCOMPARE(smsLogin.value(QStringLiteral("error")).toInt(-1), 0);
    server.stop();
    QCOMPARE(userVersion(path), OperatorStore::schemaVersion());

    // Opened again, it is already up to date and still holds the same driver and order.
    OperatorServer again(optionsFor(path));
    QVERIFY2(again.start(&error), qPrintable(error));
    QCOMPARE(again.driver(kDriver)->mobile, kMobile);
    QCOMPARE(again.order(kOrder).value(QStringLiteral("tcer_id")).toInteger(), kDriver);
}

void OperatorStoreTest::unusableFileIsRefusedAndLeftUnchanged_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("newer schema") << QByteArray("newer") << QStringLiteral("newer than this ouxun-operator");
    QTest::newRow("no database") << QByteArray("text") << QStringLiteral("cannot read the database");
}

void OperatorStoreTest::unusableFileIsRefusedAndLeftUnchanged()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("operator.sqlite"));
    if (kind == "newer") {
        writeFileAtVersion(path, OperatorStore::schemaVersion() + 1);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("drivers: 13800000000\n").repeated(300));
    }
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QByteArray before = contents(path);

    OperatorServer server(optionsFor(path));
    QString error;
    QVERIFY(!server.start(&error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("left unchanged")), qPrintable(error));
    QVERIFY(error.contains(path));
    QVERIFY(!server.isRunning());
    QCOMPARE(server.apiPort(), quint16(0));
    QVERIFY(contents(path) == before);
    QVERIFY(QFile::permissions(path).testFlag(QFileDevice::ReadGroup));
}

void OperatorStoreTest::newFileStartsAtTheCurrentVersion()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("operator.sqlite"));
    {
        OperatorServer server(optionsFor(path));
        QVERIFY(server.start());
        DriverSeed seed;
        seed.mobile = kMobile;
        QVERIFY(server.seedDriver(seed));
    }
    QCOMPARE(userVersion(path), OperatorStore::schemaVersion());
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

// Rows are written through a write-ahead log, so that a write does not wait for the disk. The log and
// its index hold what the file holds (password and token hashes): its owner's only, like the file.
// Once the operator stops, everything is in the file itself.
void OperatorStoreTest::writesGoThroughALogOfTheOwnersOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("operator.sqlite"));
    const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    {
        OperatorServer server(optionsFor(path));
        QVERIFY(server.start());
        DriverSeed seed;
        seed.mobile = kMobile;
        seed.password = QStringLiteral("pw");
        QVERIFY(server.seedDriver(seed));
        for (const QString &companion : {path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
            QVERIFY2(QFile::exists(companion), qPrintable(companion));
            QCOMPARE(QFile::permissions(companion) & othersMay, QFileDevice::Permissions());
        }
    }
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains(kMobile.toLatin1()));
    OperatorServer again(optionsFor(path));
    QVERIFY(again.start());
    QVERIFY(again.driverByMobile(kMobile).has_value());
    QVERIFY(again.driverByMobile(kMobile)->hasPassword);
}

// Statements are kept prepared between calls: each call runs with its own values, a statement that
// failed does not break the next one, and none keeps the file locked after its call returns.
void OperatorStoreTest::statementsAreReusedWithoutHoldingTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("operator.sqlite"));
    OperatorStore store, other;
    QString error;
    QVERIFY2(store.open(path, &error), qPrintable(error));
    QVERIFY2(other.open(path, &error), qPrintable(error));

    const QString insert = QStringLiteral("INSERT INTO settings(key, value) VALUES(?, ?)");
    const QString select = QStringLiteral("SELECT key, value FROM settings WHERE key >= ? ORDER BY key");
    QVERIFY(store.exec(insert, {QStringLiteral("a"), QStringLiteral("1")}));
    QVERIFY(store.exec(insert, {QStringLiteral("b"), QStringLiteral("2")}));
    QVERIFY(!store.exec(insert, {QStringLiteral("a"), QStringLiteral("again")})); // the key is taken
    QVERIFY(store.exec(insert, {QStringLiteral("c"), QStringLiteral("3")}));
    QVERIFY(!store.exec(QStringLiteral("INSERT INTO no_such_table VALUES(?)"), {1}));
    QCOMPARE(store.rows(select, {QStringLiteral("a")}).size(), 3);
    const QList<QVariantMap> fromB = store.rows(select, {QStringLiteral("b")});
    QCOMPARE(fromB.size(), 2);
    QCOMPARE(fromB.first().value(QStringLiteral("value")).toString(), QStringLiteral("2"));
    QCOMPARE(store.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {QStringLiteral("c")}).toString(),
             QStringLiteral("3"));
    QVERIFY(!store.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {QStringLiteral("z")}).isValid());
    QCOMPARE(store.scalar(QStringLiteral("SELECT value FROM settings ORDER BY key")).toString(), QStringLiteral("1"));

    // Another connection writes and reads what this one just read: no statement holds the file.
    QVERIFY(other.exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = ?"), {QStringLiteral("9"), QStringLiteral("a")}));
    QCOMPARE(store.rows(select, {QStringLiteral("a")}).first().value(QStringLiteral("value")).toString(), QStringLiteral("9"));
    QVERIFY(store.exec(QStringLiteral("DELETE FROM settings WHERE key = ?"), {QStringLiteral("b")}));
    QCOMPARE(other.rows(select, {QStringLiteral("a")}).size(), 2);
}

QTEST_MAIN(OperatorStoreTest)
#include "tst_operator_store.moc"
