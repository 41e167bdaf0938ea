/*
 * Tests the keyboard, its notices and the hooks screens receive, on a navigation stack. init shows
 * a window whose root is Probe "A" and pushes a FormScreen on top of it. The form's three keyboard
 * hooks log their arguments and move a submit bar. A manual clock drives every animation, so each
 * test advances time itself before checking positions or the finished hook. cleanup resets the
 * shared status overlay and tears the window down before the clock and home it depends on.
 */
#include "Probes.h"

#include "Clock.h"
#include "Keyboard.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "StatusOverlay.h"
#include "QZBaseNavigationController.h"
#include "TestHome.h"
#include "TextField.h"
#include "UiTest.h"

#include <QApplication>
#include <QtTest>
#include <memory>

namespace {
// A form whose submit bar rides on the keyboard, as the account forms do.
class FormScreen : public QZBaseBackViewController {
public:
    // One entry per keyboard hook, as "will h d c", "animation h" or "finished h", which the tests
    // compare as whole lists.
    QStringList hooks;
    TextField *name = nullptr;
    TextField *fare = nullptr;
    QWidget *submitBar = nullptr;
    // Read right after the animation hook moved the bar; the on-screen geometry read later
    // differs, because that move is replayed as an animation.
    QRect barDuringAnimationHook;

protected:
    void initializeAppearance() override
    {
        QZBaseBackViewController::initializeAppearance();
        setTitle(QStringLiteral("注册"));
        name = new TextField(this);
        name->setObjectName(QStringLiteral("nameField"));
        name->setPlaceholderText(QStringLiteral("请输入姓名"));
        fare = new TextField(this);
        fare->setObjectName(QStringLiteral("fareField"));
        fare->setKeyboardType(KeyboardType::DecimalPad);
        submitBar = new QWidget(this);
    }
    void viewDidLayoutSubviews() override
    {
        // Layout may be asked for while the fields are still null, and the geometry calls below
        // would then dereference them.
        if (!name)
            return;
        name->setGeometry(15, 20, 345, 44);
        fare->setGeometry(15, 80, 345, 44);
        // The 50-point bar sits on top of the keyboard: at height() - 50 with none, and at
        // height() - 308 with a 258-point keyboard.
        submitBar->setGeometry(0, height() - 50 - int(ka_keyboardHeight()), width(), 50);
    }
    // Observing only while on screen is what lets a form covered by a pushed one receive none of
    // the hooks.
    void viewWillAppear(bool) override { ka_startObservingKeyboardNotifications(); }
    void viewWillDisappear(bool) override { ka_stopObservingKeyboardNotifications(); }
    void ka_keyboardWillShowOrHideWithHeight(double height, double duration, AnimationCurve curve) override
    {
        hooks << QStringLiteral("will %1 %2 %3").arg(height).arg(duration).arg(int(curve));
    }
    void ka_keyboardShowOrHideAnimationWithHeight(double height, double, AnimationCurve) override
    {
        hooks << QStringLiteral("animation %1").arg(height);
        // This move is what gets animated: right after the hook the bar is back at rest, and it
        // reaches this place only as the clock runs.
        submitBar->move(0, this->height() - 50 - int(height));
        barDuringAnimationHook = submitBar->geometry();
    }
    void ka_keyboardShowOrHideAnimationDidFinishedWithHeight(double height) override
    {
        hooks << QStringLiteral("finished %1").arg(height);
    }
};
} // namespace

// The keyboard stand-in: raised by a text field, told through notices, reaching the three hooks of
// the screens that listen; pads that type only what their keys can.
class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void hooksFollowShowResizeAndHide();
    void noticesCarryFramesDurationAndCurve();
    void screenThatLeftHearsNothing();
    void padsTypeOnlyWhatTheirKeysCan_data();
    void padsTypeOnlyWhatTheirKeysCan();
    void keysOfTheStandInTypeIntoTheField();
    void letterKeyboardsHaveAReturnKey_data();
    void letterKeyboardsHaveAReturnKey();
    void leavingScreenLowersTheKeyboardWithoutMovingTheFocus();
    void messagesLeaveTheKeyboardTyping_data();
    void messagesLeaveTheKeyboardTyping();

private:
    // Dereferences twice, first the unique_ptr and then the ScopedManualClock, to reach the clock
    // it installs.
    ManualClock &clock() { return **clock_; }
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    QZBaseNavigationController *nav_ = nullptr;
    FormScreen *form_ = nullptr;
    QStringList log_;
};

void KeyboardTest::init()
{
    home_ = std::make_unique<TestHome>();
    // Created before the window, so animations started from here on are timed by it and move only
    // when a test calls advance.
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    // The root screen stays under the form, so there is a screen to pop back to and a covered
    // screen to check against.
    nav_ = new QZBaseNavigationController(new Probe(QStringLiteral("A"), &log_));
    window_->setRootViewController(nav_);
    form_ = new FormScreen;
    // Pushed without animation, so the form is on screen and observing the keyboard as soon as
    // init returns.
    nav_->pushViewController(form_, false);
}

void KeyboardTest::cleanup()
{
    // The overlay is shared and outlives the window, so a message or mask left by one test would
    // still block input in the next.
    StatusOverlay::shared().dismiss();
    StatusOverlay::shared().setDefaultMask(StatusOverlay::Mask::None);
    // The window goes first and deferred deletes are run while the clock and home still exist, so
    // objects deleted late can still reach them.
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

void KeyboardTest::hooksFollowShowResizeAndHide()
{
    // The bar's resting place, 50 points above the form's bottom; every later position is measured
    // from it.
    const int restingBarY = form_->height() - 50;
    QCOMPARE(form_->submitBar->y(), restingBarY);
    QVERIFY(UiTest::click(form_->name));
    QVERIFY(Keyboard::shared().isVisible());
    // The click raises a 258-point keyboard and calls the will and animation hooks at once; the
    // finished hook waits until the 0.25-second animation ends.
    QCOMPARE(form_->hooks, (QStringList{"will 258 0.25 7", "animation 258"}));
    QCOMPARE(form_->ka_keyboardHeight(), 258.0);
    // What the hook moved moves with the keyboard: from its place, to where the hook put it.
    QCOMPARE(form_->barDuringAnimationHook.y(), restingBarY - 258);
    // The hook's move has not been applied yet: the bar still sits at rest.
    QCOMPARE(form_->submitBar->y(), restingBarY);
    // Half of the 0.25 seconds puts the bar strictly between its two places; the second half
    // brings it to restingBarY - 258 and calls the finished hook.
    clock().advance(0.125);
    QVERIFY(form_->submitBar->y() < restingBarY && form_->submitBar->y() > restingBarY - 258);
    clock().advance(0.125);
    QCOMPARE(form_->submitBar->y(), restingBarY - 258);
    QCOMPARE(form_->hooks.last(), QStringLiteral("finished 258"));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("ui_form_with_keyboard")).isEmpty());

    // Another field with a smaller keyboard: all three hooks again with the new height.
    form_->hooks.clear();
    // Going from one field to the other changes the height without a hide in between, so the hooks
    // report 216 directly and never 0.
    QVERIFY(UiTest::click(form_->fare));
    clock().advance(0.3);
    QCOMPARE(form_->hooks, (QStringList{"will 216 0.25 7", "animation 216", "finished 216"}));
    QCOMPARE(form_->submitBar->y(), restingBarY - 216);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("ui_form_with_decimal_pad")).isEmpty());

    form_->hooks.clear();
    // Ending editing hides the keyboard: the hooks run with height 0 and the bar goes back to
    // rest.
    form_->endEditing();
    clock().advance(0.3);
    QCOMPARE(form_->hooks, (QStringList{"will 0 0.25 7", "animation 0", "finished 0"}));
    QCOMPARE(form_->ka_keyboardHeight(), 0.0);
    QCOMPARE(form_->submitBar->y(), restingBarY);
    QVERIFY(!Keyboard::shared().isVisible());
    QVERIFY(!window_->keyboardView()->isVisible());
}

void KeyboardTest::noticesCarryFramesDurationAndCurve()
{
    QObject observer;
    QList<QPair<QString, KeyboardNotice>> notices;
    // All four notices are observed on a plain QObject, so their order and payloads are checked
    // apart from any screen.
    for (const QString &name : {Keyboard::WillShowNotification, Keyboard::DidShowNotification,
                                Keyboard::WillHideNotification, Keyboard::DidHideNotification})
        NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr, [&](const Notification &n) {
            notices.append({n.name, Keyboard::noticeFrom(n)});
        });
    // Typing raises the keyboard, so only the will-show notice has arrived before the clock moves;
    // did-show waits for the animation.
    QVERIFY(UiTest::typeText(form_->name, QStringLiteral("张师傅")));
    QCOMPARE(form_->name->text(), QStringLiteral("张师傅"));
    QCOMPARE(notices.size(), 1);
    clock().advance(0.3);
    form_->endEditing();
    clock().advance(0.3);
    QCOMPARE(notices.size(), 4);
    QCOMPARE(notices.at(0).first, Keyboard::WillShowNotification);
    // The keyboard starts just below a 667-point-tall, 375-wide window and ends 258 points higher,
    // with its top at 409.
    QCOMPARE(notices.at(0).second.beginFrame, QRectF(0, 667, 375, 258));
    QCOMPARE(notices.at(0).second.endFrame, QRectF(0, 667 - 258, 375, 258));
    QCOMPARE(notices.at(0).second.animationDuration, 0.25);
    QCOMPARE(notices.at(0).second.animationCurve, 7);
    QCOMPARE(notices.at(1).first, Keyboard::DidShowNotification);
    QCOMPARE(notices.at(2).first, Keyboard::WillHideNotification);
    // Hiding ends where showing began, below the window's bottom edge.
    QCOMPARE(notices.at(2).second.endFrame, QRectF(0, 667, 375, 258));
    QCOMPARE(notices.at(3).first, Keyboard::DidHideNotification);
}

void KeyboardTest::screenThatLeftHearsNothing()
{
    // Pushing a second form makes the first one disappear and stop observing; the keyboard raised
    // on the new form gives it all three hooks and the covered form none.
    auto *next = new FormScreen;
    nav_->pushViewController(next, false);
    QVERIFY(UiTest::click(next->name));
    clock().advance(0.3);
    QCOMPARE(next->hooks.size(), 3);
    QVERIFY(form_->hooks.isEmpty());
}

void KeyboardTest::padsTypeOnlyWhatTheirKeysCan_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("decimal pad, a fare") << int(KeyboardType::DecimalPad) << "12.5" << "12.5";
    QTest::newRow("decimal pad, letters") << int(KeyboardType::DecimalPad) << "abc" << "";
    QTest::newRow("decimal pad, digits and a letter") << int(KeyboardType::DecimalPad) << "12a" << "";
    QTest::newRow("decimal pad, a currency sign") << int(KeyboardType::DecimalPad) << "3元" << "";
    QTest::newRow("number pad, a point") << int(KeyboardType::NumberPad) << "1.5" << "";
    QTest::newRow("number pad, a code") << int(KeyboardType::NumberPad) << "246810" << "246810";
    QTest::newRow("phone pad") << int(KeyboardType::PhonePad) << "+86*#" << "+86*#";
    QTest::newRow("phone pad, a letter") << int(KeyboardType::PhonePad) << "138x" << "";
    QTest::newRow("ascii, Chinese") << int(KeyboardType::ASCIICapable) << "鸥迅" << "";
    QTest::newRow("ascii, a plate") << int(KeyboardType::ASCIICapable) << "B12345" << "B12345";
    QTest::newRow("default, Chinese") << int(KeyboardType::Default) << "鸥迅" << "鸥迅";
}

void KeyboardTest::padsTypeOnlyWhatTheirKeysCan()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // The column holds the enum as an int, and converting it back picks the pad for this row.
    form_->fare->setKeyboardType(KeyboardType(type));
    // Typed as a whole string, one character the pad lacks refuses the lot: "12a" on the decimal
    // pad leaves "".
    QVERIFY(UiTest::typeText(form_->fare, typed));
    QCOMPARE(form_->fare->text(), expected);
    // Key by key, the keys it has get through and the others do not.
    form_->fare->clear();
    // Only strings whose every character is below 0x80 are also typed key by key; the others get
    // only the whole-string check above.
    bool latin = true;
    for (const QChar c : typed)
        latin = latin && c.unicode() < 0x80;
    if (latin) {
        // Key by key, each allowed character gets through on its own, so "12a" on the decimal pad
        // keeps "12" where the whole string gave "".
        QTest::keyClicks(form_->fare, typed);
        QString kept;
        for (const QChar c : typed)
            if (Keyboard::canType(KeyboardType(type), QString(c)))
                kept += c;
        QCOMPARE(form_->fare->text(), kept);
    }
}

void KeyboardTest::keysOfTheStandInTypeIntoTheField()
{
    QVERIFY(UiTest::click(form_->fare));
    clock().advance(0.3);
    KeyboardView *keyboard = window_->keyboardView();
    QCOMPARE(keyboard->geometry(), QRect(0, 667 - 216, 375, 216));
    // The decimal pad: 1 2 3 / 4 5 6 / 7 8 9 / . 0 delete.
    auto key = [&](int row, int col) {
        // Key centres on a 3-column, 4-row pad filling the bottom 216 points: key(3, 1) lies at x
        // = 125 * 1.5 = 187, y = 451 + 54 * 3.5 = 640.
        return QPoint(int(375.0 / 3 * (col + 0.5)), 667 - 216 + int(216.0 / 4 * (row + 0.5)));
    };
    // Taps 1, ".", 5 and 0 in that order; key(3, 2) is the delete key.
    for (const QPoint &p : {key(0, 0), key(3, 0), key(1, 1), key(3, 1)})
        UiTest::clickAt(window_.get(), p);
    QCOMPARE(form_->fare->text(), QStringLiteral("1.50"));
    UiTest::clickAt(window_.get(), key(3, 2));
    QCOMPARE(form_->fare->text(), QStringLiteral("1.5"));
    // Tapping keys on the pad must leave the focus on the field.
    QCOMPARE(QApplication::focusWidget(), form_->fare);
}

void KeyboardTest::letterKeyboardsHaveAReturnKey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");  // on its keys, before the return key
    QTest::newRow("default") << int(KeyboardType::Default) << "ab c";
    QTest::newRow("ascii") << int(KeyboardType::ASCIICapable) << "bj a";
    QTest::newRow("numbers and punctuation") << int(KeyboardType::NumbersAndPunctuation) << "12@";
    QTest::newRow("e-mail, with its @") << int(KeyboardType::EmailAddress) << "me@qq";
}

// Every keyboard with letters has a return key (the e-mail one beside its "@"), so that a form's
// step to its next field can be taken from the keyboard.
void KeyboardTest::letterKeyboardsHaveAReturnKey()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    form_->name->setKeyboardType(KeyboardType(type));
    int returns = 0;
    // The connection has form_ as its context, so it goes when the form is deleted in cleanup and
    // never outlives the local counter it captures.
    connect(form_->name, &QLineEdit::returnPressed, form_, [&returns] { ++returns; });
    QVERIFY(UiTest::click(form_->name));
    clock().advance(0.3);
    QCOMPARE(window_->keyboardView()->type(), KeyboardType(type));
    // Each character must be found on the shown keyboard, so the space and "@" in the rows also
    // check that those keys exist.
    QVERIFY(UiTest::tapKeys(window_.get(), typed));
    QCOMPARE(form_->name->text(), typed);
    QCOMPARE(returns, 0);
    // Return emits returnPressed once and adds nothing to the text.
    QVERIFY(UiTest::tapKeys(window_.get(), QStringLiteral("\n")));
    QCOMPARE(returns, 1);
    QCOMPARE(form_->name->text(), typed);
}

void KeyboardTest::leavingScreenLowersTheKeyboardWithoutMovingTheFocus()
{
    // A field on the screen below would take the focus if it wandered.
    auto *below = new TextField(nav_->viewControllers().first());
    below->setGeometry(10, 10, 200, 40);
    QVERIFY(UiTest::click(form_->name));
    clock().advance(0.3);
    // Popped with animation; the 0.5 seconds cover both the pop and the keyboard's hide.
    nav_->popViewController(true);
    clock().advance(0.5);
    QVERIFY(!Keyboard::shared().isVisible());
    // No line edit, neither the popped form's nor the one below, may hold the focus afterwards.
    QVERIFY(!qobject_cast<QLineEdit *>(QApplication::focusWidget()));
}

void KeyboardTest::messagesLeaveTheKeyboardTyping_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("types");
    QTest::newRow("success") << int(StatusOverlay::Mode::Success) << true;
    QTest::newRow("error") << int(StatusOverlay::Mode::Error) << true;
    QTest::newRow("loading") << int(StatusOverlay::Mode::Loading) << false;
}

void KeyboardTest::messagesLeaveTheKeyboardTyping()
{
    QFETCH(int, mode);
    QFETCH(bool, types);
    StatusOverlay &overlay = StatusOverlay::shared();
    // The mask is set on the shared overlay here and put back to None in cleanup.
    overlay.setDefaultMask(StatusOverlay::Mask::Black);
    QVERIFY(UiTest::click(form_->name));
    clock().advance(0.3);
    // Read after the show animation, so this is the final frame the message must stay above.
    const QRectF keyboard = Keyboard::shared().frame();
    // The int column is turned back into a Mode; Loading takes the default branch.
    switch (StatusOverlay::Mode(mode)) {
    case StatusOverlay::Mode::Success: overlay.showSuccess(QStringLiteral("验证码发送成功")); break;
    case StatusOverlay::Mode::Error: overlay.showError(QStringLiteral("请输入正确的手机号码!")); break;
    default: overlay.showLoading(QStringLiteral("正在获取，请稍候...")); break;
    }
    QVERIFY(overlay.blocksInput());
    QWidget *view = UiTest::find(window_.get(), QStringLiteral("statusOverlay"));
    QVERIFY(view && view->isVisible());
    // A message keeps clear of the keyboard, its box in the middle of what is left; loading covers it.
    QCOMPARE(view->geometry().bottom() < keyboard.top(), types);

    // Keys tapped on the keyboard and keys pressed both reach the field being edited, or neither.
    QVERIFY(UiTest::tapKeys(window_.get(), QStringLiteral("ab")));
    // A real key press to whatever holds the focus, next to the taps, so both paths are checked
    // against the same expected text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    QCOMPARE(form_->name->text(), types ? QStringLiteral("abc") : QString());
    // Taps on the screen still go nowhere: the other field does not take the focus.
    UiTest::clickAt(window_.get(), form_->fare->mapTo(window_.get(), form_->fare->rect().center()));
    // The overlay takes the tap, so the focus stays on the name field and the keyboard stays up.
    QCOMPARE(QApplication::focusWidget(), form_->name);
    QVERIFY(Keyboard::shared().isVisible());
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
