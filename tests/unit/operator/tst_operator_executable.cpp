// The ouxun-operator executable in demo mode: its log names the demo driver, and a driver that logs
// in and reports gets a new order by datagram; a stop by signal leaves its database whole in one file.
#include "OperatorTestClient.h"
#include "OuxunWire.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Starts the executable in demo mode on free ports, its state in `dataFile`, and reads its log until it
// names the demo driver; that log, or an empty one when it never does.
QByteArray startDemo(QProcess &process, const QString &dataFile, const QStringList &options = {})
{
    // Merged channels let one readAll collect stdout and stderr as a single log.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child starts without any OUXUN_SIGN_SALT from the test's environment, while the clients
    // below sign with OuxunWire::kDefaultSignSalt.
    environment.remove(QStringLiteral("OUXUN_SIGN_SALT"));
    process.setProcessEnvironment(environment);
    // Port 0 on every listener picks free ports, so the tests read the real ones from the log.
    process.start(QStringLiteral(OPERATOR_EXECUTABLE),
                  QStringList{"--demo", "--data", dataFile, "--api-port", "0", "--udp-port", "0", "--location-http-port", "0",
                              "--push-port", "0", "--no-control"}
                      + options);
    QByteArray log;
    // Each poll appends the new output to log. The result is empty when the process fails to start
    // or the phrase does not appear within 10 s, and the callers check for that with isEmpty.
    if (!process.waitForStarted() || !QTest::qWaitFor([&] { return (log += process.readAll()).contains("demo driver:"); }, 10000))
        return {};
    return log;
}

} // namespace

class OperatorExecutableTest : public QObject {
    Q_OBJECT
private slots:
    void demoDriverGetsAnOrder();
    void signalStopsWithTheLogFolded_data();
    void signalStopsWithTheLogFolded();
};

void OperatorExecutableTest::demoDriverGetsAnOrder()
{
    QTemporaryDir dir;
    QProcess process;
    const QByteArray log = startDemo(process, dir.filePath("operator.sqlite"), {"--demo-interval", "2"});
    QVERIFY(!log.isEmpty());
    // Capture 1 is the business API port and capture 2 the location UDP port.
    const QRegularExpression ports(QStringLiteral("business API (\\d+), location UDP (\\d+)"));
    const auto match = ports.match(QString::fromUtf8(log));
    QVERIFY2(match.hasMatch(), log.constData());
    QVERIFY(log.contains("mobile 13800000000, password 123456"));
    QVERIFY(log.contains("127.0.0.1"));

    OperatorTestClient client(QStringLiteral("127.0.0.1:%1").arg(match.captured(1)), OuxunWire::kDefaultSignSalt);
    const QString mobile = QStringLiteral("13800000000");
    // The signed values follow the order of the parameters: mobile, password, device id.
    const QJsonObject login = client.call(QStringLiteral("Tc/login"), {{"mobile", mobile}, {"pwd", "123456"}, {"device_id", "D"}},
                                          {mobile, "123456", "D"}).object();
    QCOMPARE(login.value(QStringLiteral("error")).toInt(-1), 0);
    DriverSocket socket(quint16(match.captured(2).toUInt()));
    // The report uses the id from the login reply, city 131, duty 1, at 116.40, 39.90.
    socket.report(login.value(QStringLiteral("id")).toInteger(), 131, 1, 116.40, 39.90);
    const auto message = socket.next(15000);
    // When no datagram arrives within 15 s the body is empty, toInt gives 0 and this comparison
    // fails.
    QCOMPARE(message.body.value(QStringLiteral("msg_type")).toInt(), 1);
    QVERIFY(message.body.value(QStringLiteral("order_id")).toInteger() > 0);

    // The child is killed, so it does not outlive the test, and its end is awaited.
    process.kill();
    process.waitForFinished();
}

void OperatorExecutableTest::signalStopsWithTheLogFolded_data()
{
    QTest::addColumn<int>("signal");
    // Each row sends a different signal, and the same clean stop is expected for all three.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl-C)") << int(SIGINT);
    QTest::newRow("SIGHUP (its terminal gone)") << int(SIGHUP);
}

void OperatorExecutableTest::signalStopsWithTheLogFolded()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("operator.sqlite"));
    QProcess process;
    QByteArray log = startDemo(process, data);
    QVERIFY(!log.isEmpty());
    const QRegularExpression ports(QStringLiteral("business API (\\d+),"));
    const auto match = ports.match(QString::fromUtf8(log));
    QVERIFY2(match.hasMatch(), log.constData());

    // A login writes the device it came from; the write-ahead log holds it while the operator runs.
    OperatorTestClient client(QStringLiteral("127.0.0.1:%1").arg(match.captured(1)), OuxunWire::kDefaultSignSalt);
    const QString mobile = QStringLiteral("13800000000");
    const QJsonObject login = client.call(QStringLiteral("Tc/login"), {{"mobile", mobile}, {"pwd", "123456"}, {"device_id", "DEV-9"}},
                                          {mobile, "123456", "DEV-9"}).object();
    QCOMPARE(login.value(QStringLiteral("error")).toInt(-1), 0);
    // SQLite's "-wal" file exists while the operator runs, so the login's write is not yet in the
    // main file.
    QVERIFY(QFile::exists(data + QStringLiteral("-wal")));

    // The signal is sent with POSIX kill so that each row's own signal reaches the child; 0 means
    // it was sent.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(10000));
    log += process.readAll();
    // With both "-wal" and "-shm" gone, SQLite has folded the log into operator.sqlite before the
    // exit.
    QVERIFY(!QFile::exists(data + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(data + QStringLiteral("-shm")));
    // A normal exit with code 0 shows the operator handled the signal rather than being ended by
    // it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(log.contains("stopped"), log.constData());

    // Everything is in the file itself.
    {
        // A named connection keeps this check apart from Qt's default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stopped-operator"));
        db.setDatabaseName(data);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT device_id FROM drivers WHERE mobile = '13800000000'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("DEV-9"));
    }
    // removeDatabase comes after the block, so db and query are already destroyed; Qt warns when a
    // connection is removed while still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("stopped-operator"));
}

// QTEST_GUILESS_MAIN runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(OperatorExecutableTest)
#include "tst_operator_executable.moc"
