// The message centre: the time texts against a fixed clock, the bubble layout and the text as it is
// drawn in it, the list built from the store (newest first, the driver's own, marked read), a
// message arriving while it is open, and leaving it pushed or presented.
#include "Button.h"
#include "Clock.h"
#include "DateHelpers.h"
#include "NavigationBar.h"
#include "NotificationCenter.h"
#include "PagesTestSupport.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZMessageCell.h"
#include "QZMessageController.h"
#include "QZMessageManageTool.h"
#include "QZUserInformationTool.h"
#include "ServerMessageDispatch.h"
#include "TestHome.h"
#include "UiTest.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPaintDevice>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextItem>
#include <QTextLayout>
#include <QtTest>

namespace {
// 2016-11-24 15:30:00 in the tests' time zone.
double fixedNow() { return double(QDateTime::fromString("2016-11-24 15:30:00", "yyyy-MM-dd HH:mm:ss").toSecsSinceEpoch()); }

// Formats the fixed clock's time minus the given seconds in the form used to store create_time. A
// negative value gives a time in the future.
QString timeBefore(double seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(fixedNow() - seconds)).toString("yyyy-MM-dd HH:mm:ss");
}


// Inserts one message of type 3 for the given driver, marked unread with readFlag "1". Listing it
// later turns the flag to "0".
void storeMessage(const QString &userId, const QString &time, const QString &content)
{
    QZMessageManageTool::instance().insertMessageToMessageListTableWithData(
        {{"create_time", time}, {"message_type", "3"}, {"content", content}, {"readFlag", "1"}, {"user_id", userId}});
}

// A paint device that draws nothing and notes where text lands: the box of every run of text drawn
// on it (from its baseline, ascent, descent and width), in its pixels. It has the phone's scale, as
// the screen's pictures have.
class TextBoxRecorder : public QPaintDevice {
public:
    TextBoxRecorder(QSize size, double scale) : size_(size), scale_(scale) {}
    // paintEngine is const but hands out the engine, which is why engine_ is mutable.
    QPaintEngine *paintEngine() const override { return &engine_; }
    QList<QRectF> boxes() const { return engine_.boxes; }

protected:
    // Reports a 32-bit device at 96 dpi, with millimetre sizes derived from that: 375 wide gives
    // 375 × 254 / 960 = 99 in integer arithmetic. The pixel ratio is truncated to an int, so the
    // tested scales of 2 and 3 come through unchanged.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return int(scale_);
        // This is the ratio multiplied by Qt's fixed scale factor, the form QPaintDevice divides
        // back into a real-valued ratio.
        case PdmDevicePixelRatioScaled: return int(scale_ * devicePixelRatioFScale());
        }
        // Any metric not listed reads as 0.
        return 0;
    }

private:
    // Claims every feature, so QPainter hands all drawing straight to it instead of emulating any
    // of it. Everything is discarded except text, whose boxes it records.
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        Type type() const override { return User; }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawEllipse(const QRectF &) override {}
        // Builds the run's box from its baseline point: ascent above, descent below and advance
        // width across. It then maps the box through the painter's combined transform into device
        // pixels.
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            boxes << painter()->combinedTransform().mapRect(box);
        }
        QList<QRectF> boxes;
    };
    QSize size_;
    double scale_;
    mutable Engine engine_;
};

// Where the bubble's text lands when the bubble is drawn, in the bubble's coordinates.
QRectF drawnTextBox(Button *bubble, double scale)
{
    // render paints the bubble and its children onto the recorder. The union of all text boxes,
    // divided by the scale, gives points again: at scale 2, pixels 20 to 100 become points 10 to
    // 50.
    TextBoxRecorder device(bubble->size(), scale);
    bubble->render(&device);
    QRectF drawn;
    for (const QRectF &box : device.boxes())
        drawn |= box;
    return QTransform::fromScale(1 / scale, 1 / scale).mapRect(drawn);
}

// Records, in order, each refresh flag the message centre passes to its delegate when it is left.
class LeaveLog : public QObject, public QZMessageControllerDelegate {
public:
    QList<bool> refreshes;
    void messageController(ViewController *, bool refresh) override { refreshes << refresh; }
};
} // namespace

class MessagesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void timeTexts_data();
    void timeTexts();
    void longMessageWrapsAndGrowsItsRow();
    void bubbleHoldsItsTextAsDrawn_data();
    void bubbleHoldsItsTextAsDrawn();
    void shortMixedMessagesShowWholeOnEveryScreen_data();
    void shortMixedMessagesShowWholeOnEveryScreen();
    void emojiInABubbleComeFromAFontThatHasThem_data();
    void emojiInABubbleComeFromAFontThatHasThem();
    void facesAndHeartsComeInColourSizedWithTheText_data();
    void facesAndHeartsComeInColourSizedWithTheText();
    void emptyStoreShowsNothingAndLeavingStillTellsTheDelegate();
    void listsTheDriversMessagesNewestFirstAndMarksThemRead();
    void messageArrivingWhileOpenIsListedOnceAndReadAtOnce();
    void presentedCentreDismissesOnBack();

private:
    // Valid only between init and cleanup, while clock_ holds the scoped clock.
    ManualClock &clock() { return **clock_; }
    void openWindow();
    // Checks that the row's bubble holds its text as the bubble draws it, and the row the bubble.
    void verifyRowShowsItsTextWhole(QZMessageController *centre, int row, double scale);
    QZMessageController *pushCentre();
    QStringList listedContents(QZMessageController *centre) const;

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // A QPointer, so a navigation controller deleted along with the window reads as null instead
    // of dangling.
    QPointer<QZBaseNavigationController> nav_;
    // Outlives every controller that points at it; init clears its log before each test.
    LeaveLog delegate_;
};

// Starts the manual clock before anything reads the time. It then reopens the message store and
// logs in driver 57, whose messages are the ones listed, and opens the window last.
void MessagesTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>(fixedNow());
    QZMessageManageTool::instance().reopen();
    PagesTest::storeDriver("57");
    delegate_.refreshes.clear();
    openWindow();
}

// Replaces any earlier window. Tests that choose a main PhoneScreen call this again afterwards, so
// the window is made after the screen is set.
void MessagesTest::openWindow()
{
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    // A plain first page, so that the centre is pushed onto a stack with a page to go back to.
    auto *first = new ViewController;
    first->setTitle("菜单");
    nav_ = new QZBaseNavigationController(first);
    window_->setRootViewController(nav_);
}

// Tears down in reverse order. First the window, then the default screen restored for the next
// test and pending deferred deletes flushed. Then the driver logged out, and last the clock and
// home.
void MessagesTest::cleanup()
{
    window_.reset();
    PhoneScreen::setMain(PhoneScreen());
    UiTest::processDeferredDeletes();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    clock_.reset();
    home_.reset();
}

// Pushes the centre without animation, and the centre reports to delegate_ when it is left.
QZMessageController *MessagesTest::pushCentre()
{
    auto *centre = new QZMessageController;
    centre->setDelegate(&delegate_);
    nav_->pushViewController(centre, false);
    return centre;
}

// Reads one content for each row the table reports, taken from the controller's frames, so the
// result checks both the row count and the order.
QStringList MessagesTest::listedContents(QZMessageController *centre) const
{
    QStringList contents;
    TableView *table = centre->tableView();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
        contents << centre->allMessagesFrame().at(row).message().content;
    return contents;
}

void MessagesTest::timeTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // Under 60 seconds, and any time in the future, reads 刚刚.
    QTest::newRow("30 s ago") << timeBefore(30) << "刚刚";
    QTest::newRow("59 s ago") << timeBefore(59) << "刚刚";
    QTest::newRow("in the future") << timeBefore(-600) << "刚刚";
    QTest::newRow("60 s ago") << timeBefore(60) << "1分钟前";
    QTest::newRow("90 s ago: 1.5 rounds to 2") << timeBefore(90) << "2分钟前";
    QTest::newRow("150 s ago: 2.5 goes to the even 2") << timeBefore(150) << "2分钟前";
    QTest::newRow("210 s ago: 3.5 goes to the even 4") << timeBefore(210) << "4分钟前";
    // 3599 seconds is 59.98 minutes, which rounds to 60, the largest minutes text. From a full
    // hour on, today's messages show only the clock time.
    QTest::newRow("3599 s ago") << timeBefore(3599) << "60分钟前";
    QTest::newRow("an hour ago: the time only") << timeBefore(3600) << "14:30";
    QTest::newRow("this morning") << "2016-11-24 08:05:00" << "08:05";
    // The two previous days get 昨天 or 前天 before the time. Anything older shows month-day and time
    // with no year, even a year back.
    QTest::newRow("yesterday") << "2016-11-23 23:59:00" << "昨天 23:59";
    QTest::newRow("two days ago") << "2016-11-22 10:00:00" << "前天 10:00";
    QTest::newRow("a week ago") << "2016-11-17 09:00:00" << "11-17 09:00";
    QTest::newRow("last month") << "2016-10-31 23:00:00" << "10-31 23:00";
    QTest::newRow("this day last year") << "2015-11-24 10:00:00" << "11-24 10:00";
    // A date after today also reads 刚刚.
    QTest::newRow("tomorrow (clock skew)") << "2016-11-25 10:00:00" << "刚刚";
    // Text that is not a date-time is shown unchanged, and empty text stays empty.
    QTest::newRow("not a time") << "2016/11/24" << "2016/11/24";
    QTest::newRow("empty") << "" << "";
}

void MessagesTest::timeTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // create_time() gives the text shown against the manual clock, while storedCreateTime() always
    // gives back the stored text.
    QZMessageModel model = QZMessageModel::fromRow({{"create_time", stored}});
    QCOMPARE(model.create_time(), shown);
    QCOMPARE(model.storedCreateTime(), stored);
}

void MessagesTest::longMessageWrapsAndGrowsItsRow()
{
    const QZMessageModel shortOne = QZMessageModel::fromRow({{"create_time", timeBefore(30)}, {"content", "短消息"}});
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("今日起机场路段限行，请各位师傅绕行。");
    const QZMessageModel longOne = QZMessageModel::fromRow({{"create_time", timeBefore(30)}, {"content", text}});
    // Frames are computed directly for a 375-point-wide screen, without any widget.
    const QZMessageFrame a(shortOne, 375);
    const QZMessageFrame b(longOne, 375);

    // Time label centred at the top, bubble 10 points under it, row 10 points under the bubble.
    QCOMPARE(a.timeF().top(), 10.0);
    QCOMPARE(a.textContentF().left(), 10.0);
    QCOMPARE(a.textContentF().top(), a.timeF().bottom() + 10);
    QCOMPARE(a.cellHeight(), a.textContentF().bottom() + 10);
    // The long one wraps within the screen width less 50, and the row grows by the wrapped lines.
    QVERIFY(b.textContentF().width() <= 375 - 50 + 30);
    // Twelve copies of the sentence must wrap to more than three times the one-line bubble's
    // height.
    QVERIFY(b.textContentF().height() > 3 * a.textContentF().height());
    // The time label and the margins are unchanged, so the rows differ in height exactly as much
    // as the bubbles do.
    QCOMPARE(b.cellHeight() - a.cellHeight(), b.textContentF().height() - a.textContentF().height());
}

void MessagesTest::verifyRowShowsItsTextWhole(QZMessageController *centre, int row, double scale)
{
    const QString content = centre->allMessagesFrame().at(row).message().content;
    // A missing cell, or a cell of another class, gives null here, and the check then fails naming
    // the message.
    auto *cell = qobject_cast<QZMessageCell *>(centre->tableView()->cellForRowAtIndexPath(IndexPath(0, row)));
    QVERIFY2(cell, qPrintable(content));
    Button *bubble = cell->textContentBtn();
    QVERIFY(bubble->isVisible());
    // The text area is the bubble's rect less its content insets. The drawn text must fit inside
    // it.
    const QRectF textArea = QRectF(bubble->rect()).marginsRemoved(bubble->contentEdgeInsets());
    const QRectF drawn = drawnTextBox(bubble, scale);
    QVERIFY2(!drawn.isEmpty(), qPrintable(content));
    // A hundredth of a point for the rounding of the text's positions.
    const QRectF allowed = textArea.adjusted(-0.01, -0.01, 0.01, 0.01);
    // Names both rectangles, so a failure shows how far the text runs over.
    const QString where = QString("%1: drawn %2,%3 %4x%5 in a text area %6,%7 %8x%9")
                              .arg(content.left(20))
                              .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                              .arg(textArea.x()).arg(textArea.y()).arg(textArea.width()).arg(textArea.height());
    QVERIFY2(allowed.contains(drawn), qPrintable(where));
    // The row holds the bubble, and the bubble lies where its frame put it.
    QCOMPARE(QRectF(bubble->geometry()), centre->allMessagesFrame().at(row).textContentF());
    QVERIFY2(bubble->geometry().bottom() < cell->height(), qPrintable(content));
    // It wraps within the screen: nothing runs off its right edge.
    QVERIFY2(bubble->mapTo(cell->window(), QPoint(bubble->width(), 0)).x() <= cell->window()->width(), qPrintable(content.left(20)));
    QCOMPARE(double(cell->height()), centre->allMessagesFrame().at(row).cellHeight());
}

void MessagesTest::bubbleHoldsItsTextAsDrawn_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("screen");
    // Mixes scripts, blanks, emoji, both kinds of line break, several wrapped lines and one
    // unbreakable 3000-letter word.
    const QList<QPair<const char *, QString>> texts{
        {"Chinese and a letter", "测试A"},
        {"Chinese and W", "测试文字W"},
        {"digit, blank, Chinese, letter", "R1 第二轮一秒内A"},
        {"Chinese ending in a digit and a letter", "T2 请注意安全驾驶1A"},
        {"Chinese ending in a digit", "今晚十点升级至版本2"},
        {"Latin only", "AAAA"},
        {"digits only", "1234567890"},
        {"Chinese, digits and Latin", "请于今晚10点前升级APP"},
        {"blanks", "  请 注意 安全  A "},
        {"emoji", "一路平安😀"},
        {"carriage return and line feed", "第一行\r\n第二行B"},
        {"carriage return alone", "收到\r请回复A"},
        {"several lines", QString("今日起机场路段限行，请各位师傅绕行 Airport Rd 3A。").repeated(5)},
        {"a word wider than the bubble", QString(QLatin1Char('W')).repeated(3000)},
    };
    // Each text runs on three screens given as width x height @ scale, which makes 14 × 3 = 42
    // rows.
    for (const char *screen : {"320x480@2", "375x667@2", "414x736@3"}) {
        for (const auto &[name, text] : texts)
            QTest::addRow("%s, %s", screen, name) << text << QString(screen);
    }
}

// Opens a new window after setting the screen. The one stored message must give exactly one row.
void MessagesTest::bubbleHoldsItsTextAsDrawn()
{
    QFETCH(QString, content);
    QFETCH(QString, screen);
    const PhoneScreen phone = *PhoneScreen::fromText(screen);
    PhoneScreen::setMain(phone);
    openWindow();
    storeMessage("57", timeBefore(30), content);
    QPointer<QZMessageController> centre = pushCentre();
    QCOMPARE(centre->tableView()->numberOfRowsInSection(0), 1);
    verifyRowShowsItsTextWhole(centre, 0, phone.scale());
}

void MessagesTest::shortMixedMessagesShowWholeOnEveryScreen_data()
{
    QTest::addColumn<QString>("screen");
    for (const char *screen : {"320x480@2", "375x667@2", "414x736@3"})
        QTest::newRow(screen) << QString(screen);
}

// The messages a driver reported cut, listed together as the operator sends them, one after another.
void MessagesTest::shortMixedMessagesShowWholeOnEveryScreen()
{
    QFETCH(QString, screen);
    const PhoneScreen phone = *PhoneScreen::fromText(screen);
    PhoneScreen::setMain(phone);
    openWindow();
    const QStringList texts{"测试A", "测试文字W", "R1 第二轮一秒内A", "T2 请注意安全驾驶1A", "AAAA",
                            "请于今晚10点前升级APP"};
    // Message i is stored i + 1 hours back, so the first text is the newest and the list must
    // match the texts in their given order.
    for (int i = 0; i < texts.size(); ++i)
        storeMessage("57", timeBefore(3600 * (i + 1)), texts.at(i));
    QPointer<QZMessageController> centre = pushCentre();
    QCOMPARE(listedContents(centre), texts);
    for (int row = 0; row < texts.size(); ++row) {
        // Only rows that have a cell right now are checked; for the others this returns null.
        if (centre->tableView()->cellForRowAtIndexPath(IndexPath(0, row)))
            verifyRowShowsItsTextWhole(centre, row, phone.scale());
    }
    // Each screen gets its own screenshot name, so the three rows don't overwrite one another.
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "message-centre-mixed-" + screen).isEmpty());
}

void MessagesTest::emojiInABubbleComeFromAFontThatHasThem_data()
{
    // Reuses the same three screen rows.
    shortMixedMessagesShowWholeOnEveryScreen_data();
}

// Emoji in a message are drawn as their pictures, not as boxes: each is laid out in a font that has
// it, the colour emoji font the system font falls back to.
void MessagesTest::emojiInABubbleComeFromAFontThatHasThem()
{
    QFETCH(QString, screen);
    const PhoneScreen phone = *PhoneScreen::fromText(screen);
    PhoneScreen::setMain(phone);
    openWindow();
    const QString content = QStringLiteral("收到👍 已到达✅ 请上🚕");
    storeMessage("57", timeBefore(30), content);
    QPointer<QZMessageController> centre = pushCentre();
    auto *cell = qobject_cast<QZMessageCell *>(centre->tableView()->cellForRowAtIndexPath(IndexPath(0, 0)));
    QVERIFY(cell);
    // Lays the whole content out on one line in the bubble's font. Each emoji's glyph runs then
    // show which font was picked for it.
    QTextLayout layout(content, cell->textContentBtn()->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const char32_t emoji : {U'👍', U'✅', U'🚕'}) {
        // fromUcs4 turns the code point into one or two UTF-16 units, so indexOf and size select
        // exactly that character.
        const QString character = QString::fromUcs4(&emoji, 1);
        const QList<QGlyphRun> runs = layout.glyphRuns(int(content.indexOf(character)), int(character.size()));
        QVERIFY2(!runs.isEmpty(), qPrintable(character));
        for (const QGlyphRun &run : runs) {
            const QString where = character + QLatin1String(" in ") + run.rawFont().familyName();
            QVERIFY2(run.rawFont().supportsCharacter(uint(emoji)), qPrintable(where));
            // Glyph index 0 is a font's missing-glyph box, so it must not appear.
            QVERIFY2(!run.glyphIndexes().contains(0), qPrintable(where));
        }
    }
    verifyRowShowsItsTextWhole(centre, 0, phone.scale());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "message-centre-emoji-" + screen).isEmpty());
}

void MessagesTest::facesAndHeartsComeInColourSizedWithTheText_data()
{
    shortMixedMessagesShowWholeOnEveryScreen_data();
}

// 😀, 😂 and ❤️ (which a Latin text font also has, as black outlines) are laid out in the colour
// emoji font, drawn in colour, and as tall as the Chinese characters beside them.
void MessagesTest::facesAndHeartsComeInColourSizedWithTheText()
{
    QFETCH(QString, screen);
    const PhoneScreen phone = *PhoneScreen::fromText(screen);
    PhoneScreen::setMain(phone);
    openWindow();
    const QString content = QStringLiteral("好的😀 哈哈😂 谢谢❤️");
    storeMessage("57", timeBefore(30), content);
    QPointer<QZMessageController> centre = pushCentre();
    auto *cell = qobject_cast<QZMessageCell *>(centre->tableView()->cellForRowAtIndexPath(IndexPath(0, 0)));
    QVERIFY(cell);
    const QFont font = cell->textContentBtn()->font();
    QTextLayout layout(content, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // A text drawn alone in the bubble's font at the screen's scale: where its ink lies (points) and
    // how many of its pixels are coloured.
    const double scale = phone.scale();
    // Draws the text at (20, 50) points on a white image at the screen's scale, then scans every
    // pixel. Each non-white pixel widens the ink's vertical range, and those with saturation above
    // 100 and value above 80 also count as coloured. Returns the ink height in points: ink rows 40
    // to 79 at scale 2 give 40 / 2 = 20.
    auto drawn = [&](const QString &text, int *coloured) {
        QImage image(QSize(120, 80) * scale, QImage::Format_ARGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(20, 50), text);
        p.end();
        // Because top starts after the last row and bottom before the first, a blank image gives a
        // negative height, which fails the range check.
        int top = image.height(), bottom = -1;
        *coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor px = image.pixelColor(x, y);
                if (px == Qt::white)
                    continue;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                *coloured += px.hsvSaturation() > 100 && px.value() > 80;
            }
        }
        return (bottom - top + 1) / scale;
    };
    int grey = 0;
    const double han = drawn(QStringLiteral("中"), &grey);
    // Black text on white, antialiased, yields only greys, so 中 must have no coloured pixels. This
    // checks the colour threshold itself.
    QCOMPARE(grey, 0);
    for (const QString &emoji : {QStringLiteral("😀"), QStringLiteral("😂"), QStringLiteral("❤️")}) {
        // The picture itself (the heart's first unit, without its presentation selector).
        const int length = emoji.at(0).isHighSurrogate() ? 2 : 1;
        const QList<QGlyphRun> runs = layout.glyphRuns(int(content.indexOf(emoji)), length);
        QVERIFY2(!runs.isEmpty(), qPrintable(emoji));
        for (const QGlyphRun &run : runs)
            QCOMPARE(run.rawFont().familyName(), QStringLiteral("Noto Color Emoji"));
        int coloured = 0;
        const double height = drawn(emoji, &coloured);
        // At least 20 square points of colour: 20 × scale² pixels, which is 80 at scale 2 and 180
        // at scale 3.
        QVERIFY2(coloured > 20 * scale * scale, qPrintable(emoji + QStringLiteral(" coloured pixels: %1").arg(coloured)));
        // The emoji's ink must be within 15% of the height of 中: 17 to 23 points beside a 20-point
        // 中.
        QVERIFY2(height >= 0.85 * han && height <= 1.15 * han,
                 qPrintable(emoji + QStringLiteral(" %1 points tall beside 中 %2").arg(height).arg(han)));
    }
    verifyRowShowsItsTextWhole(centre, 0, phone.scale());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "message-centre-faces-" + screen).isEmpty());
}

void MessagesTest::emptyStoreShowsNothingAndLeavingStillTellsTheDelegate()
{
    // With nothing stored the list is empty. Tapping back must still call the delegate once, with
    // refresh set, and pop the centre.
    QPointer<QZMessageController> centre = pushCentre();
    QCOMPARE(centre->title(), QString("消息"));
    QCOMPARE(centre->tableView()->numberOfRowsInSection(0), 0);
    QVERIFY(UiTest::click(UiTest::find(nav_->navigationBar(), "leftBarButton")));
    // Advances the manual clock half a second before checking, so whatever the back tap scheduled
    // on it has run.
    clock().advance(0.5);
    QCOMPARE(delegate_.refreshes, QList<bool>{true});
    QCOMPARE(nav_->viewControllers().size(), 1);
}

void MessagesTest::listsTheDriversMessagesNewestFirstAndMarksThemRead()
{
    // Stored out of order, plus another driver's message, which the list must leave out.
    storeMessage("57", timeBefore(7200), "第一条");
    storeMessage("57", timeBefore(30), "第三条");
    storeMessage("57", timeBefore(600), "第二条");
    storeMessage("58", timeBefore(100), "别人的消息");
    // Three unread for driver 57. The count covers only the logged-in driver, as the check under
    // driver 58 shows.
    QCOMPARE(QZMessageManageTool::instance().queryUnreadMessageToMessageListTable(), 3);

    QPointer<QZMessageController> centre = pushCentre();
    QCOMPARE(listedContents(centre), (QStringList{"第三条", "第二条", "第一条"}));
    // Opening the centre marks every listed message read, setting readFlag to "0".
    QCOMPARE(QZMessageManageTool::instance().queryUnreadMessageToMessageListTable(), 0);
    for (const QVariantMap &row : QZMessageManageTool::instance().queryMessageToMessageListTable())
        QCOMPARE(row.value("readFlag").toString(), QString("0"));
    auto *cell = qobject_cast<QZMessageCell *>(centre->tableView()->cellForRowAtIndexPath(IndexPath(0, 0)));
    QVERIFY(cell);
    QCOMPARE(cell->timeBtn()->currentTitle(), QString("刚刚"));
    QCOMPARE(cell->textContentBtn()->currentTitle(), QString("第三条"));
    // The time sits on a button that must stay disabled.
    QVERIFY(!cell->timeBtn()->isEnabled());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "message-centre").isEmpty());

    // The other driver's message is still his and still unread.
    PagesTest::storeDriver("58");
    QCOMPARE(QZMessageManageTool::instance().queryUnreadMessageToMessageListTable(), 1);
}

void MessagesTest::messageArrivingWhileOpenIsListedOnceAndReadAtOnce()
{
    storeMessage("57", timeBefore(600), "旧消息");
    QPointer<QZMessageController> centre = pushCentre();
    QCOMPARE(listedContents(centre), QStringList{"旧消息"});

    // Five seconds later, a new message is stored at the clock's time and the new-message
    // notification is posted. The open list must show that message once, at the top, with nothing
    // left unread.
    clock().advance(5);
    storeMessage("57", DateHelpers::stringByDate(Clock::nowDateTime()), "新消息");
    NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kReceiveNewMessage), nullptr,
                                             {{"msg_type", 3}, {"content", "新消息"}});
    QCOMPARE(listedContents(centre), (QStringList{"新消息", "旧消息"}));
    QCOMPARE(QZMessageManageTool::instance().queryUnreadMessageToMessageListTable(), 0);
}

void MessagesTest::presentedCentreDismissesOnBack()
{
    storeMessage("57", timeBefore(30), "推送的消息");
    auto *centre = new QZMessageController;
    // A centre marked as presented must, on back, dismiss the stack that was presented, leaving
    // the first stack unchanged.
    centre->setIsPresentEnter(true);
    centre->setDelegate(&delegate_);
    auto *stack = new QZBaseNavigationController(centre);
    // Presented without animation, on a navigation stack of its own.
    QVERIFY(nav_->presentViewController(stack, false));
    QCOMPARE(listedContents(centre), QStringList{"推送的消息"});
    QVERIFY(UiTest::click(UiTest::find(stack->navigationBar(), "leftBarButton")));
    clock().advance(0.5);
    QCOMPARE(delegate_.refreshes, QList<bool>{true});
    QVERIFY(!nav_->presentedViewController());
    QCOMPARE(nav_->viewControllers().size(), 1);
}

// Widgets are created and rendered, so a full application is needed.
QTEST_MAIN(MessagesTest)
#include "tst_messages.moc"
