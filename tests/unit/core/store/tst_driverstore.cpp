/*
 * Tests the stored driver record and the device identifier with one TestHome built along with the
 * test object. Public::handingPersonalInformationSource fills the current driver and the run-time
 * model from a reply map. QZUserInformationTool saves, reloads and removes that record as a binary
 * property list, and UUID keeps an identifier in the keychain. init reloads the shared tool before
 * each test, so every test starts from whatever the file holds.
 */
#include "Keychain.h"
#include "PropertyList.h"
#include "Public.h"
#include "QZUserInformationTool.h"
#include "TestHome.h"
#include "UUID.h"
#include "UserModelInRun.h"
#include "AppSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

class DriverStoreTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QZUserInformationTool::shareQZUserInformationTool().reload(); }
    void fillerTexts_data();
    void fillerTexts();
    void fillerSetsQrPathsAsTheyCome();
    void recordSurvivesRestart();
    void unreadableFileMeansLoggedOut();
    void removeWithoutFileDoesNothing();
    void deviceIdentifierKeptAndReplacedWhenEmpty();

private:
    // Built once with the test object, not once per test.
    TestHome home_;
};

void DriverStoreTest::fillerTexts_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // A missing key becomes "(null)", a JSON null becomes "<null>", a number becomes its decimal
    // text, and the reply's id replaces any user_id it gives.
    QTest::newRow("missing key") << QByteArray(R"({"id":7})") << "car_num" << "(null)";
    QTest::newRow("null") << QByteArray(R"({"id":7,"car_num":null})") << "car_num" << "<null>";
    QTest::newRow("number") << QByteArray(R"({"id":7,"city_id":131})") << "city_id" << "131";
    QTest::newRow("id to user_id") << QByteArray(R"({"id":12345,"user_id":"x"})") << "user_id" << "12345";
    QTest::newRow("text") << QByteArray(R"({"id":7,"car_num":"京BK1234"})") << "car_num" << "京BK1234";
}

void DriverStoreTest::fillerTexts()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    Public::handingPersonalInformationSource(QJsonDocument::fromJson(reply).toVariant().toMap());
    const auto *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    QVERIFY(driver);
    QCOMPARE(driver->value(field), expected);
}

void DriverStoreTest::fillerSetsQrPathsAsTheyCome()
{
    auto &run = UserModelInRun::SharedModel();
    Public::handingPersonalInformationSource(
        QJsonDocument::fromJson(R"({"id":1,"alipay_qr":"qr/a.png","wx_qr":null})").toVariant().toMap());
    QCOMPARE(run.alipay_qr(), QVariant("qr/a.png"));
    // A null QR path is kept as a null-typed variant rather than dropped.
    QVERIFY(run.wx_qr().metaType().id() == QMetaType::Nullptr);
    Public::handingPersonalInformationSource(QJsonDocument::fromJson(R"({"id":1})").toVariant().toMap());
    // A later reply without the key leaves alipay_qr invalid, so an absent key clears the earlier
    // value.
    QVERIFY(!run.alipay_qr().isValid());
}

void DriverStoreTest::recordSurvivesRestart()
{
    auto &store = QZUserInformationTool::shareQZUserInformationTool();
    QZUserInformationModel model;
    for (const QString &f : QZUserInformationModel::fieldNames())
        model.setValue(f, f + "-值");
    store.saveAccount(model);
    store.reload(); // as a new process would
    QVERIFY(store.currentUserInfo());
    QCOMPARE(*store.currentUserInfo(), model);

    // The file is a binary property list mapping the 19 names to their texts, private to the user.
    const QString path = QZUserInformationTool::filePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("bplist00"));
    QCOMPARE(PropertyList::readFile(path).toMap().size(), 19);
    // Neither group nor others may read or write the file, and others may not read or enter its
    // directory.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(QFile::permissions(QFileInfo(path).path()) & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());

    store.removeAccount();
    QVERIFY(!store.currentUserInfo());
    QVERIFY(!QFile::exists(path));
    store.reload();
    QVERIFY(!store.currentUserInfo());
}

void DriverStoreTest::unreadableFileMeansLoggedOut()
{
    auto &store = QZUserInformationTool::shareQZUserInformationTool();
    // Bytes that are not a property list, and a valid list holding only user_id, must both load as
    // logged out.
    for (const QByteArray &bytes : {QByteArray("garbage"), PropertyList::serialize(QVariantMap{{"user_id", "1"}},
                                                                                   PropertyList::Format::Binary)}) {
        QFile file(QZUserInformationTool::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        store.reload();
        QVERIFY(!store.currentUserInfo());
    }
}

void DriverStoreTest::removeWithoutFileDoesNothing()
{
    auto &store = QZUserInformationTool::shareQZUserInformationTool();
    store.removeAccount();
    // A second removal with no file left still leaves the tool logged out.
    store.removeAccount();
    QVERIFY(!store.currentUserInfo());
}

void DriverStoreTest::deviceIdentifierKeptAndReplacedWhenEmpty()
{
    const QString first = UUID::getUUID();
    QCOMPARE(first.size(), 36);
    // 36 characters: 32 upper-case hex digits in groups of 8-4-4-4-12, joined by four hyphens.
    QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(first).hasMatch());
    QCOMPARE(UUID::getUUID(), first);
    // Emptying the keychain value makes the next call create a new identifier, which is then kept.
    QVERIFY(Keychain::setPassword(AppSettings::keychainService(), AppSettings::keychainAccount(), ""));
    const QString replaced = UUID::getUUID();
    QCOMPARE(replaced.size(), 36);
    QVERIFY(replaced != first);
    QCOMPARE(UUID::getUUID(), replaced);
}

QTEST_MAIN(DriverStoreTest)
#include "tst_driverstore.moc"
