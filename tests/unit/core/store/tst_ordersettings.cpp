/*
 * Qt Test cases for the per-driver receive-order settings tool. The tool keeps one property-list
 * file whose top-level map goes from driver id to a settings map. The cases cover defaults stored
 * on first read, the empty driver id, partial entries, the XML file written in one piece, files
 * the tool cannot parse, rereading after another writer changed the file, and the settings model's
 * conversion to a dictionary. Each test gets its own TestHome, so the file starts absent.
 */
#include "PropertyList.h"
#include "QZReceiveOederSettingModel.h"
#include "ReceiveOrederSettingTool.h"
#include "TestHome.h"

#include <QFile>
#include <cstdio>
#include <QtTest>

class OrderSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { home_ = std::make_unique<TestHome>(); }
    void cleanup() { home_.reset(); }

    void firstReadStoresTheDefaultsForThatDriver();
    void readWithoutDriverChangesNothing();
    void driversKeepTheirOwnSettings();
    void partialEntryIsReturnedAsItIs();
    void fileIsAnXmlPropertyListWrittenWhole();
    void unreadableFileIsNeverOverwritten();
    void fileChangedByAnotherWriterIsReadAgain_data();
    void fileChangedByAnotherWriterIsReadAgain();
    void model_data();
    void model();

private:
    // Parses the file straight from disk with PropertyList, independent of whatever the tool
    // holds.
    static QVariantMap readFile()
    {
        return PropertyList::readFile(ReceiveOrederSettingTool::instance().getFilePath()).toMap();
    }
    std::unique_ptr<TestHome> home_;
};

void OrderSettingsTest::firstReadStoresTheDefaultsForThatDriver()
{
    auto &tool = ReceiveOrederSettingTool::instance();
    const QString path = tool.getFilePath(); // made empty when missing
    QVERIFY(QFile::exists(path));
    // A file just created by getFilePath parses as an empty map.
    QCOMPARE(readFile(), QVariantMap());

    // The first read for an unknown driver both returns the five defaults and stores them under
    // that driver's id.
    const QVariantMap got = tool.readReceiveOrederSettingByUserid("57");
    const QVariantMap defaults{{"driverState", "1"}, {"soundState", "1"}, {"receiveOrderType", "0"},
                               {"receiveOrderDistanceType", "0"}, {"receiveOrderReadSpeedType", "0"}};
    QCOMPARE(got, defaults);
    QCOMPARE(readFile(), (QVariantMap{{"57", defaults}}));
}

void OrderSettingsTest::readWithoutDriverChangesNothing()
{
    auto &tool = ReceiveOrederSettingTool::instance();
    tool.writeReceiveOrederSettingWithSource({{"soundState", "0"}}, "9");
    // The file's bytes after one real write, compared at the end to prove that the empty-id calls
    // below left it untouched.
    const QByteArray before = [&] {
        QFile f(tool.getFilePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // An empty driver id yields the defaults without storing them.
    QCOMPARE(tool.readReceiveOrederSettingByUserid(QString()), ReceiveOrederSettingTool::defaultSettings());
    tool.writeReceiveOrederSettingWithSource({{"soundState", "1"}}, QString()); // no driver: no entry
    QFile f(tool.getFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void OrderSettingsTest::driversKeepTheirOwnSettings()
{
    auto &tool = ReceiveOrederSettingTool::instance();
    QVariantMap mine = ReceiveOrederSettingTool::defaultSettings();
    mine["receiveOrderType"] = "1";
    mine["receiveOrderDistanceType"] = "3";
    tool.writeReceiveOrederSettingWithSource(mine, "57");
    // Reading driver 58 stores defaults for it, which is why the file holds two entries at the
    // end.
    QCOMPARE(tool.readReceiveOrederSettingByUserid("58"), ReceiveOrederSettingTool::defaultSettings());
    QCOMPARE(tool.readReceiveOrederSettingByUserid("57"), mine);
    mine["soundState"] = "0";
    // modify replaces driver 57's whole entry with the given map.
    tool.modifyReceiveOrederSettingWithSource(mine, "57");
    QCOMPARE(readFile().value("57").toMap(), mine);
    QCOMPARE(readFile().size(), 2);
}

void OrderSettingsTest::partialEntryIsReturnedAsItIs()
{
    auto &tool = ReceiveOrederSettingTool::instance();
    tool.writeReceiveOrederSettingWithSource({{"soundState", "0"}}, "57");
    // A stored entry missing keys is not filled in with defaults.
    const QVariantMap got = tool.readReceiveOrederSettingByUserid("57");
    QCOMPARE(got, (QVariantMap{{"soundState", "0"}}));
    const QZReceiveOederSettingModel model(got);
    QCOMPARE(model.soundState, QString("0"));
    // Fields absent from the dictionary stay null QStrings in the model.
    QVERIFY(model.driverState.isNull());
    QVERIFY(model.receiveOrderType.isNull());
    QVERIFY(model.receiveOrderDistanceType.isNull());
    QVERIFY(model.receiveOrderReadSpeedType.isNull());
}

void OrderSettingsTest::fileIsAnXmlPropertyListWrittenWhole()
{
    auto &tool = ReceiveOrederSettingTool::instance();
    // Two first reads leave two entries, so both keys must appear in the XML.
    tool.readReceiveOrederSettingByUserid("57");
    tool.readReceiveOrederSettingByUserid("58");
    QFile f(tool.getFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("<?xml"));
    QVERIFY(bytes.contains("<!DOCTYPE plist"));
    QVERIFY(bytes.contains("<key>57</key>"));
    QVERIFY(bytes.contains("<key>receiveOrderReadSpeedType</key>"));
    QCOMPARE(PropertyList::parse(bytes).toMap().keys(), (QStringList{"57", "58"}));
    // Nothing is left beside the file by the atomic write.
    QCOMPARE(QDir(QFileInfo(f).absolutePath()).entryList({"receiveOrederSetting*"}, QDir::Files),
             QStringList{"receiveOrederSetting.plist"});
}

void OrderSettingsTest::unreadableFileIsNeverOverwritten()
{
    auto &tool = ReceiveOrederSettingTool::instance();
    const QString path = tool.getFilePath();
    // One text that is no property list, and one valid XML plist whose root is an array instead of
    // a dictionary.
    for (const QByteArray &garbage : {QByteArray("not a property list"), QByteArray("<?xml version=\"1.0\"?><plist><array/></plist>")}) {
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(garbage);
        }
        // Unparseable content reads as defaults, and the following write must leave the file's
        // bytes as they were.
        QCOMPARE(tool.readReceiveOrederSettingByUserid("57"), ReceiveOrederSettingTool::defaultSettings());
        tool.writeReceiveOrederSettingWithSource({{"soundState", "0"}}, "57");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
    }
}

// The file is read again whenever it changed since the last read, even at once and to the same
// size, whether written in place or replaced.
void OrderSettingsTest::fileChangedByAnotherWriterIsReadAgain_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("in place") << true;
    QTest::newRow("replaced") << false;
}

void OrderSettingsTest::fileChangedByAnotherWriterIsReadAgain()
{
    QFETCH(bool, inPlace);
    auto &tool = ReceiveOrederSettingTool::instance();
    const QString path = tool.getFilePath();
    // Writes driver 57's entry either over the file itself or into a side file that std::rename
    // then moves over the path. Each write has the same size, so only a change of content or file
    // shows it.
    auto write = [&](const char *sound) {
        const QByteArray text = PropertyList::serialize(QVariantMap{{"57", QVariantMap{{"soundState", sound}}}},
                                                        PropertyList::Format::Xml);
        QFile f(inPlace ? path : path + ".other");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(text), text.size());
        f.close();
        if (!inPlace)
            QVERIFY(std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
    };
    // "0", "1", "0" are written back to back. Each value must be seen at once, and the second read
    // must agree with the first.
    for (const char *sound : {"0", "1", "0"}) {
        write(sound);
        QCOMPARE(tool.readReceiveOrederSettingByUserid("57").value("soundState"), QVariant(sound));
        QCOMPARE(tool.readReceiveOrederSettingByUserid("57").value("soundState"), QVariant(sound));
    }
}

void OrderSettingsTest::model_data()
{
    QTest::addColumn<QVariantMap>("dictionary");
    QTest::addColumn<QVariantMap>("fields");
    QTest::newRow("five texts") << ReceiveOrederSettingTool::defaultSettings() << ReceiveOrederSettingTool::defaultSettings();
    // Integer values, including qint64, come out as decimal text.
    QTest::newRow("numbers become texts") << QVariantMap{{"driverState", 3}, {"receiveOrderDistanceType", qint64(2)}}
                                          << QVariantMap{{"driverState", "3"}, {"receiveOrderDistanceType", "2"}};
    // A list value and an unknown key are both dropped, and only fields that were set appear in
    // toDictionary.
    QTest::newRow("other values and keys are left out")
        << QVariantMap{{"soundState", QVariantList{1}}, {"unknown", "1"}, {"receiveOrderType", "2"}}
        << QVariantMap{{"receiveOrderType", "2"}};
}

void OrderSettingsTest::model()
{
    QFETCH(QVariantMap, dictionary);
    QFETCH(QVariantMap, fields);
    QCOMPARE(QZReceiveOederSettingModel(dictionary).toDictionary(), fields);
}

QTEST_MAIN(OrderSettingsTest)
#include "tst_ordersettings.moc"
