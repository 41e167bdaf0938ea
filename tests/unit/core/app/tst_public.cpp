/*
 * Exercises the static helpers in Public and DateHelpers against fixed inputs: emptiness checks,
 * format validators, hex colour parsing, comma splitting, card masking, text measuring, time
 * texts, request signing, address building, status-message timing and relative day labels. Each
 * *_data slot builds a table, and QtTest runs the paired slot once per row. ScopedManualClock pins
 * the current time so that time texts, signatures and overlay delays do not depend on the wall
 * clock. StatusOverlay is a shared singleton, so the message tests dismiss it first and rely on it
 * hiding itself. Environment variables for the salt and the host are set just before the calls
 * that read them and unset afterwards.
 */
#include "Clock.h"
#include "DateHelpers.h"
#include "Public.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QtTest>

// Private slots are what QtTest discovers and runs, so a slot declared here but not defined would
// fail to link rather than be skipped.
class PublicTest : public QObject {
    Q_OBJECT
private slots:
    void emptiness_data();
    void emptiness();
    void validators_data();
    void validators();
    void colourFromHex_data();
    void colourFromHex();
    void splitting_data();
    void splitting();
    void bankCardMasking_data();
    void bankCardMasking();
    void singleLineSizeAddsBlankAfterLatin();
    void wrappedRectGrowsWithLines();
    void timeTexts();
    void signatureOverKnownTime();
    void addressOfAnOperation();
    void messagesShowAfterHalfASecondForTheirDuration();
    void secondMessageReplacesFirst();
    void relativeDays_data();
    void relativeDays();
};

// The two predicates differ, as the rows show. The "(null)" and "<null>" texts count as empty but
// not as blank. Spaces and tabs count as blank but not as empty. A line feed and the bare letters
// "null" count as neither. A default QVariant, a JSON null and "" count as both.
void PublicTest::emptiness_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("blank");
    QTest::newRow("nothing") << QVariant() << true << true;
    QTest::newRow("json null") << QVariant::fromValue(nullptr) << true << true;
    QTest::newRow("empty text") << QVariant("") << true << true;
    QTest::newRow("(null)") << QVariant("(null)") << true << false;
    QTest::newRow("<null>") << QVariant("<null>") << true << false;
    QTest::newRow("blank") << QVariant(" ") << false << true;
    QTest::newRow("blanks and tabs") << QVariant(" \t \t") << false << true;
    QTest::newRow("line feed") << QVariant("\n") << false << false;
    QTest::newRow("null letters") << QVariant("null") << false << false;
    QTest::newRow("text") << QVariant("京B") << false << false;
}

void PublicTest::emptiness()
{
    QFETCH(QVariant, value);
    QFETCH(bool, empty);
    QFETCH(bool, blank);
    // The same value goes through both predicates, so one row pins down how they relate for that
    // input.
    QCOMPARE(Public::checkEmptyWithString(value), empty);
    QCOMPARE(Public::isEmptyOrWhiteSpace(value), blank);
}

// Phone rules as the rows show: 11 digits starting with 1, or 11 or 12 digits starting with 0.
// Only ASCII digits count, so full-width or Arabic-Indic digits fail. A card must be 16 or 19
// ASCII digits with no blanks. An identity number must be 15 or 18 characters, and its last
// character may be x in either case. An email is rejected when its domain has no dot part or when
// its last part is as long as "company".
void PublicTest::validators_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("phone 13…") << "phone" << "13800000000" << true;
    QTest::newRow("phone 0 eleven") << "phone" << "01012345678" << true;
    QTest::newRow("phone 0 twelve") << "phone" << "010123456789" << true;
    QTest::newRow("phone ten digits") << "phone" << "1380000000" << false;
    QTest::newRow("phone starts 2") << "phone" << "23800000000" << false;
    QTest::newRow("phone 0 ten") << "phone" << "0101234567" << false;
    QTest::newRow("phone fullwidth digits") << "phone" << QString::fromUtf8("１３８００００００００") << false;
    QTest::newRow("phone arabic-indic digit") << "phone" << QString("1380000000") + QChar(0x0661) << false;
    QTest::newRow("email") << "email" << "driver_01@ouxun.com.cn" << true;
    QTest::newRow("email no dot part") << "email" << "driver@ouxun" << false;
    QTest::newRow("email long tld") << "email" << "a@b.company" << false;
    QTest::newRow("card 16") << "card" << "6222020200112233" << true;
    QTest::newRow("card 19") << "card" << "6222020200112233445" << true;
    QTest::newRow("card 17") << "card" << "62220202001122334" << false;
    QTest::newRow("card 18") << "card" << "622202020011223344" << false;
    QTest::newRow("card with blanks") << "card" << "6222 0202 0011 2233" << false;
    QTest::newRow("card fullwidth") << "card" << QString::fromUtf8("６２２２０２０２００１１２２３３") << false;
    QTest::newRow("id 15") << "id" << "110101800101001" << true;
    QTest::newRow("id 18 X") << "id" << "11010119800101001X" << true;
    QTest::newRow("id 18 x") << "id" << "11010119800101001x" << true;
    QTest::newRow("id 15 ending x") << "id" << "11010180010100x" << true;
    QTest::newRow("id 16") << "id" << "1101011980010100" << false;
    QTest::newRow("id 17") << "id" << "11010119800101001" << false;
    QTest::newRow("id empty") << "id" << "" << false;
}

void PublicTest::validators()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    bool result = false;
    // Any kind other than the three named ones falls through to the identity check, so the "id"
    // rows need no branch of their own.
    if (kind == "phone")
        result = Public::checkPhoneNumber(text);
    else if (kind == "email")
        result = Public::checkEmailNumber(text);
    else if (kind == "card")
        result = Public::checkBankCardNumber(text);
    else
        result = Public::validateIdentityCard(text);
    QCOMPARE(result, valid);
}

// "0X" and then "#" are stripped, in that order, so "0X#FF8C1A" still parses. Surrounding
// whitespace is trimmed and case is ignored. Any length other than six hex digits gives fully
// transparent black. Each pair is read only up to its first bad digit: "ZZ" gives 0, and "FG"
// gives F, which is 15.
void PublicTest::colourFromHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    const QColor orange(0xFF, 0x8C, 0x1A);
    const QColor clear(0, 0, 0, 0);
    QTest::newRow("hash") << "#FF8C1A" << orange;
    QTest::newRow("0X") << "0XFF8C1A" << orange;
    QTest::newRow("lower") << "ff8c1a" << orange;
    QTest::newRow("blanks") << "  #ff8c1a \n" << orange;
    QTest::newRow("0X then hash") << "0X#FF8C1A" << orange;
    QTest::newRow("three digits") << "#FFF" << clear;
    QTest::newRow("five digits") << "#FF8C1" << clear;
    QTest::newRow("seven digits") << "FF8C1A0" << clear;
    QTest::newRow("bad pair reads as 0") << "#ZZ8C1A" << QColor(0, 0x8C, 0x1A);
    QTest::newRow("stops at bad digit") << "#FG8C1A" << QColor(0xF, 0x8C, 0x1A);
}

void PublicTest::colourFromHex()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // Comparing rgba() includes alpha, which is what separates the transparent failure colour from
    // an opaque colour.
    QCOMPARE(Public::colorWithHexString(text).rgba(), colour.rgba());
}

// The rows show that one trailing empty piece is dropped while inner empty pieces stay. A lone ","
// therefore yields one empty string, and text with no separator comes back whole.
void PublicTest::splitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("plain") << "a,b,c" << QStringList{"a", "b", "c"};
    QTest::newRow("trailing comma") << "a,b," << QStringList{"a", "b"};
    QTest::newRow("double comma") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("one comma") << "," << QStringList{""};
    QTest::newRow("no separator") << "abc" << QStringList{"abc"};
}

void PublicTest::splitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QCOMPARE(Public::stringComponentsSeparatedByString(",", text), parts);
}

// A 16-digit number keeps its last four digits after three starred groups. A 19-digit number keeps
// its last three after four groups. An 18-digit number gets 14 stars and then the last four.
// Numbers of four digits or fewer come back unchanged. "" and "(null)" give a null QString.
void PublicTest::bankCardMasking_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("masked");
    QTest::newRow("16") << "6222020200112233" << "**** **** **** 2233";
    QTest::newRow("19") << "6222020200112233445" << "**** **** **** **** 445";
    QTest::newRow("18") << "622202020011223344" << "**** **** **** **3344";
    QTest::newRow("4") << "6222" << "6222";
    QTest::newRow("2 (too short to mask)") << "62" << "62";
    QTest::newRow("3") << "622" << "622";
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("(null)") << "(null)" << QString();
}

void PublicTest::bankCardMasking()
{
    QFETCH(QString, number);
    QFETCH(QString, masked);
    const QString result = Public::formatBankCardNumber(number);
    QCOMPARE(result, masked);
    // QCOMPARE treats a null QString and an empty one as equal, so nullness is checked on its own.
    QCOMPARE(result.isNull(), masked.isNull());
}

void PublicTest::singleLineSizeAddsBlankAfterLatin()
{
    // Adding a Latin letter to a Chinese text adds the letter and the trailing blank; adding it to a
    // Latin text adds only the letter (the blank was there already).
    auto width = [](const QString &t) { return Public::calculateStringSizeWithtextstring(t, 15).width(); };
    // Widths are compared as differences, so the font's own metrics cancel. Only the extra blank
    // added after a Latin letter that follows Chinese text should remain, and the check needs it
    // to be at least 2 wide.
    const double letterOnly = width("ab") - width("a");
    const double letterAndBlank = width("鸥迅b") - width("鸥迅");
    QVERIFY2(letterAndBlank - letterOnly >= 2, qPrintable(QString("%1 vs %2").arg(letterAndBlank).arg(letterOnly)));
    const QSizeF latin = Public::calculateStringSizeWithtextstring("ab", 15);
    // The measured width must already be a whole number, rounded up.
    QCOMPARE(latin.width(), std::ceil(latin.width()));
    // A CRLF break must measure the same height as a plain LF.
    QVERIFY(Public::calculateStringSizeWithtextstring("a\r\nb", 15).height()
            == Public::calculateStringSizeWithtextstring("a\nb", 15).height());
}

void PublicTest::wrappedRectGrowsWithLines()
{
    // The arguments are font size 18 and wrap width 270. Eight repeats of the sentence must wrap
    // into at least twice the height and stay within 270 wide, and the height is rounded up to a
    // whole number.
    const QRectF one = Public::calculateStringRectWithtextString("确定承接订单？", 18, 270);
    const QRectF many = Public::calculateStringRectWithtextString(QString("确定承接订单？").repeated(8), 18, 270);
    QVERIFY(one.height() > 0);
    QVERIFY(many.height() >= 2 * one.height());
    QVERIFY(many.width() <= 270);
    QCOMPARE(many.height(), std::ceil(many.height()));
}

void PublicTest::timeTexts()
{
    // 2016-11-24 23:06:40 in Shanghai.
    ScopedManualClock clock(1480000000.0);
    QCOMPARE(Public::getCurrentTime(), QString("2016-11-24 23:06:40"));
    // The difference is in seconds from the pinned now to the given time: a minute later gives 60,
    // ten seconds earlier gives -10, and text that cannot be parsed gives 0.
    QCOMPARE(Public::getDifferenceBetweenNowToLaterTime("2016-11-24 23:07:40"), 60.0);
    QCOMPARE(Public::getDifferenceBetweenNowToLaterTime("2016-11-24 23:06:30"), -10.0);
    QCOMPARE(Public::getDifferenceBetweenNowToLaterTime("not a time"), 0.0);
}

void PublicTest::signatureOverKnownTime()
{
    // TestHome stays alive for the whole test, so anything getSign writes lands in a scratch home.
    TestHome home;
    qputenv("OUXUN_SIGN_SALT", "0123456789abcdef");
    ScopedManualClock clock(1480000000.75);
    // The signature is the MD5 of the parameters joined in order, then the millisecond timestamp,
    // then the salt from OUXUN_SIGN_SALT, as the comparison below spells out.
    const QString sign = Public::getSign({"13800000000", "10"});
    // The clock reads 1480000000.75, but the timestamp is whole seconds times 1000, so the
    // fraction is dropped.
    QCOMPARE(Public::getTimestamp(), QString("1480000000000"));
    QCOMPARE(sign, Public::md5String("13800000000101480000000000" "0123456789abcdef"));
    // Checks md5String against the standard MD5 digest of "abc", in lowercase hex.
    QCOMPARE(Public::md5String("abc"), QString("900150983cd24fb0d6963f7d28e17f72"));
    // After the advance the clock reads .95, which is still within the same second, so a fresh
    // getSign leaves the timestamp text unchanged.
    clock->advance(0.2); // same second, same time text
    Public::getSign({});
    QCOMPARE(Public::getTimestamp(), QString("1480000000000"));
    qunsetenv("OUXUN_SIGN_SALT");
}

void PublicTest::addressOfAnOperation()
{
    qputenv("OUXUN_API_HOST", "api.example.test:8080");
    QCOMPARE(Public::getURLWithInterface("Order/takeOrder4").toString(),
             QString("http://api.example.test:8080/taxi/index.php/Mobile/Order/takeOrder4"));
    QCOMPARE(Public::getURLWithInterface("markIOSOffline", "http://127.0.0.1:8087/").toString(),
             QString("http://127.0.0.1:8087/markIOSOffline"));
    qputenv("OUXUN_API_HOST", "bad host name");
    QVERIFY(!Public::getURLWithInterface("Order/takeOrder4").isValid());
    // Unset so that later tests do not inherit the bad host.
    qunsetenv("OUXUN_API_HOST");
}

void PublicTest::messagesShowAfterHalfASecondForTheirDuration()
{
    ScopedManualClock clock;
    auto &overlay = StatusOverlay::shared();
    // The overlay is shared, so a message left over from another test is cleared first.
    overlay.dismiss();
    // Twenty characters make the comment's duration of 1.7 s, counted from when the message
    // appears. The timeline is: called at 0, shown at 0.5, still shown at 2.19, gone by 2.21.
    const QString text = QString("验").repeated(20); // 0.5 + 1.2 s
    Public::showErrorMessage(text);
    QCOMPARE(overlay.defaultMask(), StatusOverlay::Mask::Black);
    QCOMPARE(overlay.minimumDismissTime(), 1.0);
    clock->advance(0.49);
    QVERIFY(!overlay.isShowing());
    clock->advance(0.01);
    QCOMPARE(overlay.mode(), StatusOverlay::Mode::Error);
    QCOMPARE(overlay.text(), text);
    // Error messages block input while they are shown, with the black mask set as the default.
    QVERIFY(overlay.blocksInput());
    clock->advance(1.69);
    QVERIFY(overlay.isShowing());
    clock->advance(0.02);
    QVERIFY(!overlay.isShowing());

    // This message appears at 0.5 s and is gone just after 1.5 s, so a short text stays for the 1
    // s floor that minimumDismissTime reports.
    Public::showSuccessMessage("登录成功"); // short text: the 1 s minimum holds
    clock->advance(0.5);
    QCOMPARE(overlay.mode(), StatusOverlay::Mode::Success);
    clock->advance(0.99);
    QVERIFY(overlay.isShowing());
    clock->advance(0.02);
    QVERIFY(!overlay.isShowing());
}

// Each message waits its own 0.5 s. The first, called at 0, shows at 0.5. The second, called at
// 0.2, replaces it at 0.7 and then stays until about 1.7, so it gets its full 1 s rather than what
// the first had left.
void PublicTest::secondMessageReplacesFirst()
{
    ScopedManualClock clock;
    auto &overlay = StatusOverlay::shared();
    Public::showErrorMessage("第一条");
    clock->advance(0.2);
    Public::showErrorMessage("第二条");
    clock->advance(0.3);
    QCOMPARE(overlay.text(), QString("第一条"));
    clock->advance(0.2);
    QCOMPARE(overlay.text(), QString("第二条"));
    clock->advance(0.99);
    QCOMPARE(overlay.text(), QString("第二条")); // its own full duration, not what was left of the first
    clock->advance(0.02);
    QVERIFY(!overlay.isShowing());
}

// Style 2 gives a day word and the time for moments up to two days either side of now. Three days
// away, and the same calendar day of another year, give month-day and time. The previous month's
// last day also gets month-day form here, even though it is only one day back. Style 1 gives the
// word alone.
void PublicTest::relativeDays_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("expected");
    QTest::newRow("earlier today") << "2026-03-07 10:00:00" << "2026-03-07 08:05:00" << 2 << "今天 08:05";
    QTest::newRow("yesterday late") << "2026-03-07 00:01:00" << "2026-03-06 23:59:00" << 2 << "昨天 23:59";
    QTest::newRow("two days ago") << "2026-03-07 10:00:00" << "2026-03-05 10:00:00" << 2 << "前天 10:00";
    QTest::newRow("tomorrow") << "2026-03-07 10:00:00" << "2026-03-08 10:00:00" << 2 << "明天 10:00";
    QTest::newRow("two days ahead") << "2026-03-07 10:00:00" << "2026-03-09 07:30:00" << 2 << "后天 07:30";
    QTest::newRow("three days ahead") << "2026-03-07 10:00:00" << "2026-03-10 07:30:00" << 2 << "03-10 07:30";
    QTest::newRow("last of previous month") << "2026-04-01 09:00:00" << "2026-03-31 23:00:00" << 2 << "03-31 23:00";
    QTest::newRow("same day last year") << "2026-03-07 10:00:00" << "2025-03-07 08:05:00" << 2 << "03-07 08:05";
    QTest::newRow("style 1 word only") << "2026-03-07 10:00:00" << "2026-03-06 08:05:00" << 1 << "昨天";
}

void PublicTest::relativeDays()
{
    QFETCH(QString, now);
    QFETCH(QString, moment);
    QFETCH(int, style);
    QFETCH(QString, expected);
    const QDateTime nowDate = DateHelpers::dateByString(now);
    QVERIFY(nowDate.isValid());
    // The clock is pinned to the row's "now" so that the helper's idea of today matches the row.
    ScopedManualClock clock(nowDate.toMSecsSinceEpoch() / 1000.0);
    const QDateTime date = DateHelpers::dateByString(moment);
    // Parsing and formatting must round-trip exactly, seconds included.
    QCOMPARE(DateHelpers::stringByDate(date), moment);
    QCOMPARE(DateHelpers::convertDateToString(date, style), expected);
    // A date without a time part is rejected, so the format needs the full date and time.
    QVERIFY(!DateHelpers::dateByString("2026-03-07").isValid());
}

QTEST_MAIN(PublicTest)
#include "tst_public.moc"
