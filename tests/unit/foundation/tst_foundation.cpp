/*
 * Tests the foundation layer the app is built on: the manual clock with Timer and after,
 * NotificationCenter delivery, ValueText's describing and number reading, the PropertyList reader
 * and writer, UserDefaults and its background writer, Keychain, AppConfig's layered settings and
 * JsonText's surrogate repair. Tests that touch files open a TestHome so their writes land in a
 * scratch home. Tests that depend on time use ScopedManualClock, so timers fire only when advance
 * is called. Most checks are data-driven: each _data slot builds rows that its twin slot fetches
 * and compares.
 */
#include "AppConfig.h"
#include "Clock.h"
#include "JsonText.h"
#include "Keychain.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "TestHome.h"
#include "UserDefaults.h"
#include "ValueText.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class FoundationTest : public QObject {
    Q_OBJECT
private slots:
    void repeatingTimerKeepsItsScheduleOnTheManualClock();
    void delayDiesWithItsContext();
    void timerInvalidatedInsideItsOwnAction();
    void notificationsReachMatchingObserversOnly();
    void observerRemovedDuringDeliveryIsNotCalled();
    void describe_data();
    void describe();
    void loneSurrogatesReadAsReplacement_data();
    void loneSurrogatesReadAsReplacement();
    void numericReadings_data();
    void numericReadings();
    void fixedTexts_data();
    void fixedTexts();
    void propertyListRoundTripsBothFormats();
    void userDefaultsSurviveReopen();
    void userDefaultsReachTheDiskOffTheEventLoop();
    void backgroundWriteIsTheSettingsText_data();
    void backgroundWriteIsTheSettingsText();
    void keychainItemIsPrivate();
    void settingsLayers();
    void settingsFileEditKeepingSizeAndTime();
    void settingsFileLines_data();
    void settingsFileLines();
};

void FoundationTest::repeatingTimerKeepsItsScheduleOnTheManualClock()
{
    // The clock starts at 1000 so firing times are easy to read.
    ScopedManualClock clock(1000.0);
    QObject context;
    QList<double> fired;
    Timer *timer = Timer::start(5.0, true, &context, [&] { fired << Clock::nowSeconds(); });
    // The extra firing runs the action at 1000 but leaves the next due time at 1005.
    timer->fire(); // an extra firing now does not move the schedule
    QCOMPARE(fired, QList<double>{1000.0});
    // Advancing 12 s fires at 1005 and 1010, and the action sees the clock at each due time. The
    // next firing, at 1015, lies past 1012.
    clock->advance(12.0);
    QCOMPARE(fired, (QList<double>{1000.0, 1005.0, 1010.0}));
    QCOMPARE(clock->now(), 1012.0);
    // After invalidate, ten more seconds add no firing.
    timer->invalidate();
    clock->advance(10.0);
    QCOMPARE(fired.size(), 3);
}

void FoundationTest::delayDiesWithItsContext()
{
    ScopedManualClock clock;
    int calls = 0;
    auto *context = new QObject;
    // A delay tied to a context is cancelled when the context is deleted; the survivor's delay
    // still runs.
    after(1.0, context, [&] { ++calls; });
    QObject survivor;
    after(1.0, &survivor, [&] { calls += 10; });
    delete context;
    // 0.999 s is short of the one-second delay; the next 0.001 s reaches it exactly, so only the
    // survivor adds 10.
    clock->advance(0.999);
    QCOMPARE(calls, 0);
    clock->advance(0.001);
    QCOMPARE(calls, 10);
    clock->advance(5);
    QCOMPARE(calls, 10); // one-shot
}

void FoundationTest::timerInvalidatedInsideItsOwnAction()
{
    ScopedManualClock clock;
    QObject context;
    int ticks = 0;
    Timer *timer = nullptr;
    // timer is captured by reference, so the lambda sees the pointer assigned once start returns.
    timer = Timer::start(1.0, true, &context, [&] {
        if (++ticks == 3)
            timer->invalidate();
    });
    // Ten seconds would give ten ticks. Invalidating on the third tick stops it and leaves no
    // pending timer.
    clock->advance(10);
    QCOMPARE(ticks, 3);
    QCOMPARE(clock->pendingTimers(), 0);
}

void FoundationTest::notificationsReachMatchingObserversOnly()
{
    auto &center = NotificationCenter::defaultCenter();
    QObject sender, other;
    QStringList seen;
    {
        QObject anyObject, onlySender;
        // A null sender means the observer gets "A" from any sender.
        center.addObserver(&anyObject, "A", nullptr, [&](const Notification &n) {
            seen << "any:" + n.userInfo.value("k").toString();
        });
        center.addObserver(&onlySender, "A", &sender, [&](const Notification &) { seen << "sender"; });
        // The post from other reaches only anyObject ("any:1"). The one from sender reaches both
        // ("any:2", "sender"). "B" reaches nobody.
        center.post("A", &other, {{"k", "1"}});
        center.post("A", &sender, {{"k", "2"}});
        center.post("B", &sender);
        QCOMPARE(seen, (QStringList{"any:1", "any:2", "sender"}));
        // With anyObject removed for "A", the next post reaches only onlySender, so the list grows
        // to 4.
        center.removeObserver(&anyObject, "A");
        center.post("A", &sender);
        QCOMPARE(seen.size(), 4);
    }
    // Destroyed observers are gone.
    QCOMPARE(center.observationCount("A"), 0);
    // Both observers were destroyed at the end of the block, so this post adds nothing.
    center.post("A", &sender);
    QCOMPARE(seen.size(), 4);
}

void FoundationTest::observerRemovedDuringDeliveryIsNotCalled()
{
    auto &center = NotificationCenter::defaultCenter();
    QObject first, second;
    int secondCalls = 0;
    // first's handler removes second during the same delivery; second was registered later and
    // must not run for this post.
    center.addObserver(&first, "X", nullptr, [&](const Notification &) { center.removeObserver(&second); });
    center.addObserver(&second, "X", nullptr, [&](const Notification &) { ++secondCalls; });
    center.post("X");
    QCOMPARE(secondCalls, 0);
    // defaultCenter outlives the test, so the remaining registration is taken out.
    center.removeObserver(&first);
}

void FoundationTest::describe_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    // An absent key and a JSON null describe differently: "(null)" against "<null>".
    QTest::newRow("missing") << QByteArray("{}") << "(null)";
    QTest::newRow("null") << QByteArray(R"({"v":null})") << "<null>";
    QTest::newRow("integer") << QByteArray(R"({"v":131})") << "131";
    QTest::newRow("negative") << QByteArray(R"({"v":-7})") << "-7";
    QTest::newRow("fraction") << QByteArray(R"({"v":116.397128})") << "116.397128";
    QTest::newRow("shortest") << QByteArray(R"({"v":0.1})") << "0.1";
    QTest::newRow("large integer") << QByteArray(R"({"v":13800000000})") << "13800000000";
    // Booleans describe as 1 and 0.
    QTest::newRow("true") << QByteArray(R"({"v":true})") << "1";
    QTest::newRow("false") << QByteArray(R"({"v":false})") << "0";
    QTest::newRow("text") << QByteArray(R"({"v":"京B"})") << "京B";
    QTest::newRow("empty text") << QByteArray(R"({"v":""})") << "";
    // Lists are shown in parentheses with comma-separated items, and dictionaries in braces with
    // "key = value;" entries. Dictionary keys come in sorted order ("a" before "b"), and each
    // level is indented four spaces.
    QTest::newRow("list") << QByteArray(R"({"v":[1,"a",[]]})") << "(\n    1,\n    a,\n    (\n    )\n)";
    QTest::newRow("dictionary") << QByteArray(R"({"v":{"b":2,"a":{"x":null}}})")
                                << "{\n    a = {\n        x = <null>;\n    };\n    b = 2;\n}";
    // As deep as the JSON reader goes: a reply of two kilobytes, described in one pass.
    const int depth = 1000;
    QStringList lines;
    // Level i opens at i*4 spaces, so level 2 is eight spaces and "(". The closing lines follow in
    // reverse, and the innermost empty list holds nothing between.
    for (int i = 0; i < depth; ++i)
        lines << QString(i * 4, ' ') + "(";
    for (int i = depth - 1; i >= 0; --i)
        lines << QString(i * 4, ' ') + ")";
    QTest::newRow("nested a thousand deep") << "{\"v\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}"
                                            << lines.join('\n');
}

void FoundationTest::describe()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // The QVariantMap lookup and the QJsonValue overload must give the same text.
    const QVariantMap map = QJsonDocument::fromJson(json).toVariant().toMap();
    QCOMPARE(ValueText::describe(map, "v"), expected);
    QCOMPARE(ValueText::describe(QJsonDocument::fromJson(json).object().value("v")), expected);
}

void FoundationTest::numericReadings_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("intValue");
    QTest::addColumn<double>("doubleValue");
    // intValue skips leading blanks, reads an optional sign and digits, and stops at the first
    // other character. doubleValue also takes a fraction and exponent, so "1.5e2x" gives 1 and
    // 150.
    QTest::newRow("plain") << QVariant("42") << 42 << 42.0;
    QTest::newRow("blanks and sign") << QVariant("  -17abc") << -17 << -17.0;
    QTest::newRow("plus sign") << QVariant("+8") << 8 << 8.0;
    QTest::newRow("fraction") << QVariant("3.75") << 3 << 3.75;
    QTest::newRow("exponent") << QVariant("1.5e2x") << 1 << 150.0;
    QTest::newRow("no digits") << QVariant("abc") << 0 << 0.0;
    QTest::newRow("empty") << QVariant("") << 0 << 0.0;
    QTest::newRow("lone sign") << QVariant("-") << 0 << 0.0;
    // With no digit before the dot, the integer reading is 0 while the double reading is 0.5.
    QTest::newRow("dot first") << QVariant(".5") << 0 << 0.5;
    // A value above the int range is clamped to 2147483647, while the double keeps its full value.
    QTest::newRow("saturates") << QVariant("99999999999") << 2147483647 << 99999999999.0;
    QTest::newRow("number") << QVariant(12.9) << 12 << 12.9;
    // Numbers are cut toward zero: 12.9 gives 12 and -12.9 gives -12.
    QTest::newRow("negative number") << QVariant(-12.9) << -12 << -12.9;
    QTest::newRow("bool") << QVariant(true) << 1 << 1.0;
    QTest::newRow("missing") << QVariant() << 0 << 0.0;
    QTest::newRow("null") << QVariant::fromValue(nullptr) << 0 << 0.0;
}

void FoundationTest::numericReadings()
{
    QFETCH(QVariant, value);
    QFETCH(int, intValue);
    QFETCH(double, doubleValue);
    QCOMPARE(ValueText::intValue(value), intValue);
    QCOMPARE(ValueText::doubleValue(value), doubleValue);
}

void FoundationTest::fixedTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // Exact ties go to the even digit; values just off a tie go the way their binary value lies.
    QTest::newRow("12.25, a tie: down to even") << 12.25 << 1 << "12.2";
    QTest::newRow("0.25, a tie: down to even") << 0.25 << 1 << "0.2";
    QTest::newRow("0.75, a tie: up to even") << 0.75 << 1 << "0.8";
    QTest::newRow("12.35 lies below the tie") << 12.35 << 1 << "12.3";
    QTest::newRow("0.05 lies above the tie") << 0.05 << 1 << "0.1";
    QTest::newRow("2.5 whole: to even") << 2.5 << 0 << "2";
    QTest::newRow("two decimals") << 1234.5 << 2 << "1234.50";
    // -0.04 rounds to zero but keeps its minus sign.
    QTest::newRow("small negative keeps its sign") << -0.04 << 1 << "-0.0";
    // Large values are written in plain fixed notation, never with an exponent.
    QTest::newRow("large") << 1e15 << 1 << "1000000000000000.0";
}

void FoundationTest::fixedTexts()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(ValueText::fixedText(value, decimals), text);
}

void FoundationTest::propertyListRoundTripsBothFormats()
{
    TestHome home;
    const QVariantMap value{{"text", "鸥迅"}, {"n", qint64(7)}, {"list", QVariantList{"a", "b"}},
                            {"inner", QVariantMap{{"x", "1"}}}};
    // Both formats are written in turn to the same path, read back equal, and left unreadable by
    // group and others.
    for (auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        const QString path = home.path() + "/p.plist";
        QVERIFY(PropertyList::writeFile(path, value, format));
        QCOMPARE(PropertyList::readFile(path), QVariant(value));
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
    // Binary output begins with the standard bplist00 magic.
    QVERIFY(PropertyList::serialize(value, PropertyList::Format::Binary).startsWith("bplist00"));
    QVERIFY(PropertyList::serialize(value, PropertyList::Format::Xml).contains("<plist"));
    // Text that is no property list parses to an invalid QVariant.
    QVERIFY(!PropertyList::parse("not a plist").isValid());

    // A stored file whose string holds a NUL byte is read up to it, in either string encoding.
    const QByteArray ascii = PropertyList::serialize(QVariantMap{{"k", "aZb"}}, PropertyList::Format::Binary);
    // The marker "aZb" is swapped for the same number of bytes, "a\0b", so the binary offsets stay
    // valid; the value reads as "a".
    QCOMPARE(PropertyList::parse(QByteArray(ascii).replace("aZb", QByteArray("a\0b", 3))).toMap().value("k"), QVariant("a"));
    const QByteArray key = PropertyList::serialize(QVariantMap{{"kZy", "v"}}, PropertyList::Format::Binary);
    // A NUL inside a key cuts the key short as well: "k\0y" reads as "k".
    QCOMPARE(PropertyList::parse(QByteArray(key).replace("kZy", QByteArray("k\0y", 3))), QVariant(QVariantMap{{"k", "v"}}));
    const QByteArray wide = PropertyList::serialize(QVariantMap{{"k", "鸥Zb"}}, PropertyList::Format::Binary);
    // A non-ASCII string is stored in two-byte units, so the ASCII "Z" follows a zero byte. Making
    // that unit zero ends the string after "鸥".
    QVERIFY(wide.contains(QByteArray("\0Z", 2)));
    QCOMPARE(PropertyList::parse(QByteArray(wide).replace(QByteArray("\0Z", 2), QByteArray("\0\0", 2))).toMap().value("k"),
             QVariant("鸥"));
}

void FoundationTest::userDefaultsSurviveReopen()
{
    TestHome home;
    UserDefaults::standard().setValue("Login successful record mobile number", "13800000000");
    // synchronize must succeed before reopen, so the value is read back from disk, not from
    // memory.
    QVERIFY(UserDefaults::standard().synchronize());
    UserDefaults::reopen();
    QCOMPARE(UserDefaults::standard().string("Login successful record mobile number"), QString("13800000000"));
    // A key that was never set reads as a null string.
    QVERIFY(UserDefaults::standard().string("absent").isNull());
}

// A change is written about a second later from the writer thread, never by the event loop right
// away (where it would hold up the next datagram's request); a value stored in the background is
// on disk when its result says so.
void FoundationTest::userDefaultsReachTheDiskOffTheEventLoop()
{
    TestHome home;
    ScopedManualClock clock;
    // Reopened after the home and clock exist, so the defaults file lies in this home and the
    // flush timer runs on the manual clock.
    UserDefaults::reopen();
    auto onDisk = [] {
        QFile file(UserDefaults::standard().filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    UserDefaults::standard().setValue("signTime", "1480000000000");
    // Five event-loop turns without moving the clock leave the file without the key.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QVERIFY(!onDisk().contains("signTime"));
    // One second starts the flush on the writer thread; QTRY polls until the file shows it.
    clock->advance(1.0);
    QTRY_VERIFY(onDisk().contains("signTime=1480000000000"));

    // A removal goes through the same delayed flush.
    UserDefaults::standard().remove("signTime");
    clock->advance(1.0);
    QTRY_VERIFY(!onDisk().contains("signTime"));

    // get() waits for the background store; a true result means the file already holds the value,
    // so it is checked without advancing the clock.
    QVERIFY(UserDefaults::standard().storeInBackground("old_udp_msg_id", "77").get());
    QVERIFY(onDisk().contains("old_udp_msg_id=77"));
    QCOMPARE(UserDefaults::standard().string("old_udp_msg_id"), QString("77"));
}

using DefaultsEntries = QList<QPair<QString, QVariant>>;

void FoundationTest::backgroundWriteIsTheSettingsText_data()
{
    // The last entry is stored in the background, the others before it.
    QTest::addColumn<DefaultsEntries>("entries");
    QTest::newRow("repeat guard and signature time")
        << DefaultsEntries{{"signTime", "1480000000000"}, {"old_udp_msg_id", "1797292394823423"}};
    QTest::newRow("keys with spaces and signs")
        << DefaultsEntries{{"Login successful record mobile number", "13800000000"}, {"a+b(c)~", "x"}, {"k", "1"}};
    QTest::newRow("texts with spaces and signs")
        << DefaultsEntries{{"recordAdvertisementInformation", "2016-12-14 10:00:00 3"},
                           {"url", "http://127.0.0.1:8080/taxi/ad/1.html?x=#y"}, {"k", "a  b!$%&'()*+-./:<>?[]^_`{|}~"}};
    QTest::newRow("keys in code order") << DefaultsEntries{{"alpha", "1"}, {"_u", "2"}, {"Zeta", "3"}, {"B2", "4"}};
    QTest::newRow("empty text") << DefaultsEntries{{"a", ""}, {"k", ""}};
    // What needs quotes, escapes or a type the settings class writes its own way.
    QTest::newRow("texts in quotes")
        << DefaultsEntries{{"a", "x,y"}, {"b", " lead"}, {"c", "trail "}, {"d", "a;b"}, {"k", "a=b"}};
    QTest::newRow("escaped texts") << DefaultsEntries{{"a", "a\"b"}, {"k", "a\\b"}};
    QTest::newRow("leading at sign") << DefaultsEntries{{"k", "@x"}};
    QTest::newRow("Chinese text and key") << DefaultsEntries{{"司机", "x"}, {"k", "张师傅"}};
    QTest::newRow("number") << DefaultsEntries{{"k", 12}};
    QTest::newRow("map") << DefaultsEntries{{"old_udp_msg_id", "7"}, {"k", QVariantMap{{"D123", "alipay@example.com"}}}};
    QTest::newRow("key in a group") << DefaultsEntries{{"group/key", "1"}, {"k", "2"}};
    QTest::newRow("tab in a text") << DefaultsEntries{{"k", "a\tb"}};
}

// A value stored in the background leaves the file exactly as the settings class writes it, and
// reads back as it reads its own file.
void FoundationTest::backgroundWriteIsTheSettingsText()
{
    QFETCH(DefaultsEntries, entries);
    TestHome home;
    ScopedManualClock clock; // the flush a second later stays away
    UserDefaults::reopen();
    // The earlier entries are only set. With the clock frozen, they reach the file through the
    // background store of the last entry, which writes the whole set.
    for (qsizetype i = 0; i + 1 < entries.size(); ++i)
        UserDefaults::standard().setValue(entries.at(i).first, entries.at(i).second);
    QVERIFY(UserDefaults::standard().storeInBackground(entries.last().first, entries.last().second).get());

    QTemporaryDir dir;
    const QString expectedPath = dir.filePath(QStringLiteral("expected.ini"));
    {
        // QSettings is scoped so it writes its file when destroyed, before the comparison reads
        // it.
        QSettings expected(expectedPath, QSettings::IniFormat);
        for (const auto &[key, value] : std::as_const(entries))
            expected.setValue(key, value);
    }
    QFile written(UserDefaults::standard().filePath());
    QFile expectedFile(expectedPath);
    QVERIFY(written.open(QIODevice::ReadOnly) && expectedFile.open(QIODevice::ReadOnly));
    // The two files must match byte for byte.
    QCOMPARE(written.readAll(), expectedFile.readAll());

    // After reopen, values come from disk. They are compared with what QSettings reads from its
    // own file, so types the file cannot keep are compared as QSettings reads them.
    UserDefaults::reopen();
    QSettings readBack(expectedPath, QSettings::IniFormat);
    for (const auto &[key, value] : std::as_const(entries))
        QCOMPARE(UserDefaults::standard().value(key), readBack.value(key));
}

void FoundationTest::keychainItemIsPrivate()
{
    TestHome home;
    // A missing item, and later an item for another account, read as a null string.
    QVERIFY(Keychain::password("svc", "acct").isNull());
    QVERIFY(Keychain::setPassword("svc", "acct", "secret"));
    QCOMPARE(Keychain::password("svc", "acct"), QString("secret"));
    QVERIFY(Keychain::password("svc", "other").isNull());
    // The keychain file must not be readable by group or others.
    QCOMPARE(QFile::permissions(Keychain::filePath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void FoundationTest::settingsLayers()
{
    TestHome home;
    // The environment layer is cleared so the file and default layers can be seen.
    qunsetenv("OUXUN_TEST_VALUE");
    QCOMPARE(AppConfig::text("TEST_VALUE", "built-in"), QString("built-in"));
    // source names the layer that supplied the value.
    QCOMPARE(AppConfig::source("TEST_VALUE"), QString("default"));

    auto writeConfig = [&](const QByteArray &content) {
        QFile file(home.path() + "/config.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    writeConfig("TEST_VALUE=from-file\nTEST_PORT=9001\n");
    // config.ini in the home overrides the built-in default, and TEST_PORT is read as an integer.
    QCOMPARE(AppConfig::text("TEST_VALUE", "built-in"), QString("from-file"));
    QCOMPARE(AppConfig::integer("TEST_PORT", 1), 9001);
    QCOMPARE(AppConfig::source("TEST_VALUE"), QString("config.ini"));

    // An edited file is read again (the modification time moves forward).
    writeConfig("TEST_VALUE=edited\nTEST_PORT=not a number\n");
    // The modification time is pushed 5 s ahead so the edit carries a newer stamp than the first
    // write.
    const QDateTime later = QDateTime::currentDateTime().addSecs(5);
    QFile edited(home.path() + "/config.ini");
    QVERIFY(edited.open(QIODevice::ReadWrite));
    QVERIFY(edited.setFileTime(later, QFileDevice::FileModificationTime));
    edited.close();
    QCOMPARE(AppConfig::text("TEST_VALUE", "built-in"), QString("edited"));
    // A value that is not a number falls back to the given default of 1.
    QCOMPARE(AppConfig::integer("TEST_PORT", 1), 1);

    qputenv("OUXUN_TEST_VALUE", "from-env");
    // The prefixed environment variable wins over the file.
    QCOMPARE(AppConfig::text("TEST_VALUE", "built-in"), QString("from-env"));
    QCOMPARE(AppConfig::source("TEST_VALUE"), QString("environment"));
    // Cleared again so later tests see no environment layer.
    qunsetenv("OUXUN_TEST_VALUE");
}

void FoundationTest::settingsFileEditKeepingSizeAndTime()
{
    // A copy that restores the old file's time (cp -p, rsync -t, tar x) leaves size and modification
    // time as they were: the new value must still be seen. The file is old and each read comes well
    // after its write, so only the file's stamp can tell that it changed.
    ScopedManualClock clock(double(QDateTime::currentSecsSinceEpoch()));
    TestHome home;
    qunsetenv("OUXUN_HELP_HOST");
    const QString path = home.path() + "/config.ini";
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    auto write = [&](const QByteArray &content) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    write("HELP_HOST=10.0.0.1:80\n");
    clock->advance(60);
    QCOMPARE(AppConfig::text("HELP_HOST", "built-in"), QString("10.0.0.1:80"));

    write("HELP_HOST=10.0.0.2:80\n");
    QCOMPARE(QFileInfo(path).lastModified(), old);
    QCOMPARE(QFileInfo(path).size(), 22);
    clock->advance(60);
    QCOMPARE(AppConfig::text("HELP_HOST", "built-in"), QString("10.0.0.2:80"));
}

void FoundationTest::settingsFileLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    // Keys match after trimming blanks, and a BOM and CRLF are ignored. ";" starts a comment after
    // a value unless the value is quoted, and a quoted value keeps inner escapes and spaces. Lines
    // starting with ";" or "#" are skipped.
    QTest::newRow("plain") << QByteArray("A=1\nTEST_VALUE=host:8080\n") << "host:8080";
    QTest::newRow("spaces around") << QByteArray("TEST_VALUE =  host  \n") << "host";
    QTest::newRow("crlf and bom") << QByteArray("\xEF\xBB\xBFTEST_VALUE=host\r\n") << "host";
    QTest::newRow("comment after value") << QByteArray("TEST_VALUE=host ; the test host\n") << "host";
    QTest::newRow("quoted keeps all") << QByteArray("TEST_VALUE=\" a;b \\\"c\\\" \"\n") << " a;b \"c\" ";
    QTest::newRow("comment lines") << QByteArray("; TEST_VALUE=no\n# TEST_VALUE=no\nTEST_VALUE=yes\n") << "yes";
    // Keys in [General] count; keys in any other section do not.
    QTest::newRow("general section") << QByteArray("[General]\nTEST_VALUE=general\n") << "general";
    QTest::newRow("other section") << QByteArray("[other]\nTEST_VALUE=elsewhere\n") << "built-in";
    // A line without "=", or with an empty value, leaves the built-in default in place.
    QTest::newRow("no equals sign") << QByteArray("TEST_VALUE\n=x\n") << "built-in";
    QTest::newRow("empty value") << QByteArray("TEST_VALUE=\n") << "built-in";
}

void FoundationTest::settingsFileLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TestHome home;
    qunsetenv("OUXUN_TEST_VALUE");
    QFile file(home.path() + "/config.ini");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(AppConfig::text("TEST_VALUE", "built-in"), expected);
}

void FoundationTest::loneSurrogatesReadAsReplacement_data()
{
    // A text value as it comes on the wire (the escapes as written), and what the app must read.
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("read");
    // U+FFFD is the replacement character a lone surrogate must read as.
    const QString replacement(QChar(0xfffd));
    // A high surrogate followed by a plain digit has no partner, so it is replaced and the "3"
    // stays.
    QTest::newRow("lone high, then a digit") << QByteArray("中关村\\ud83d3号楼") << QStringLiteral("中关村") + replacement + "3号楼";
    QTest::newRow("lone high, then ASCII") << QByteArray("a\\uD83Db") << "a" + replacement + "b";
    QTest::newRow("lone high at the end") << QByteArray("中关村\\ud83d") << QStringLiteral("中关村") + replacement;
    QTest::newRow("lone low") << QByteArray("\\ude00号楼") << replacement + QStringLiteral("号楼");
    // The first high escape is lone because another high escape follows it; the second pairs with
    // the low escape to form the emoji.
    QTest::newRow("high then high, then a pair") << QByteArray("x\\ud83d\\ud83d\\ude00y")
                                                 << "x" + replacement + QStringLiteral("😀y");
    QTest::newRow("valid pair") << QByteArray("\\ud83d\\ude00号") << QStringLiteral("😀号");
    // An escaped backslash makes the "u" plain text, so nothing there is an escape to repair.
    QTest::newRow("escaped backslash before u") << QByteArray("\\\\ud83d3") << QStringLiteral("\\ud83d3");
    QTest::newRow("other escapes") << QByteArray("\\u4e2d\\n\\\"") << QStringLiteral("中\n\"");
}

void FoundationTest::loneSurrogatesReadAsReplacement()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, read);
    // The wire text is wrapped in a JSON object so the parser reads it as a string value.
    const QByteArray json = "{\"content\":\"" + wire + "\"}";
    const QByteArray repaired = JsonText::withLoneSurrogatesReplaced(json);
    // The byte count is kept, so each six-byte lone escape is replaced by six bytes.
    QCOMPARE(repaired.size(), json.size());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(repaired, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.object().value(QStringLiteral("content")).toString(), read);
    // Text without a lone escape is handed on as it is, not copied.
    if (!read.contains(QChar(0xfffd)))
        QCOMPARE(repaired.constData(), json.constData());
}

QTEST_GUILESS_MAIN(FoundationTest)
#include "tst_foundation.moc"
