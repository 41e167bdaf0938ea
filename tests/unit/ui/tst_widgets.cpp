/*
 * Tests the shared widgets inside a shown phone window whose root is a Probe screen in a
 * navigation controller, with every animation driven by a manual clock. The widgets covered are
 * the confirmation prompt with its backdrop, alerts and action sheets, bar-button builders, button
 * looks, image helpers, labels, the status overlay and an image view. Time moves only when
 * clock().advance is called, so each test steps through reveal and fade times exactly. Deleted
 * widgets are observed through QPointer after an explicit flush of deferred deletes. showPrompt
 * builds every prompt the same way, tied by default to the root screen, and ConfirmCounter stands
 * in as the delegate that counts confirmations.
 */
#include "Probes.h"

#include "AlertController.h"
#include "Button.h"
#include "Clock.h"
#include "HandingButton.h"
#include "ImageView.h"
#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "NavigationItem.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QWImageTool.h"
#include "QZBaseNavigationController.h"
#include "QZHighlightButton.h"
#include "QZWarmPromptView.h"
#include "StatusOverlay.h"
#include "SystemFont.h"
#include "TestHome.h"
#include "TextField.h"
#include "UIImageQW.h"
#include "UiTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <memory>

// The shared widgets: the confirmation prompt and the pop-up scheme, alerts, the button looks, the
// image helpers and the bar-button builders, and how a pushed screen with a prompt looks.
class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void promptSizeFollowsItsMessage_data();
    void promptSizeFollowsItsMessage();
    void promptShowsOneButtonOrThePair();
    void promptConfirmsOnce();
    void promptWithoutDelegateStays();
    void cancelAndCloseDoNotTellTheDelegate_data();
    void cancelAndCloseDoNotTellTheDelegate();
    void popupRevealsThenFadesAndLeavesAfterItsTransition();
    void popupBlocksTouchesAndKeysBelow();
    void popupGoesWithItsScreen_data();
    void popupGoesWithItsScreen();
    void plainAlertHasOneButtonThatCloses();
    void presentedAlertRunsItsHandlerAfterClosing();
    void alertTappedWhileItFadesInCloses();
    void actionSheetSitsAtTheBottom();
    void barButtonBuilders();
    void buttonLooks();
    void imageHelpers();
    void clearButtonIsDrawnAtTheScreensScale_data();
    void clearButtonIsDrawnAtTheScreensScale();
    void labelShowsWhatFitsAsItsTextWidthAndFontChange();
    void labelKeepsToItsLinesAndEndsTheLastInAnEllipsis_data();
    void labelKeepsToItsLinesAndEndsTheLastInAnEllipsis();
    void longOverlayMessageFitsItsWindowAndGoesInTime_data();
    void longOverlayMessageFitsItsWindowAndGoesInTime();
    void imageViewFitsItsImageAsImageAndSizeChange();
    void pushedBackScreenWithPromptLooksLikeAPhone();

private:
    ManualClock &clock() { return **clock_; }
    QZWarmPromptView *showPrompt(const QString &message, bool pair, QZWarmPromptViewDelegate *delegate,
                                 ViewController *screen = nullptr);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    QStringList log_;
    // The root screen, used as the default screen a prompt is tied to and as the parent of widgets
    // placed under a prompt.
    Probe *screen_ = nullptr;
};

namespace {
class ConfirmCounter : public QObject, public QZWarmPromptViewDelegate {
public:
    int count = 0;
    // Stays -1 until the first confirmation.
    int lastTag = -1;
    void warmPromptView(QZWarmPromptView *view, const QVariant &data) override
    {
        ++count;
        lastTag = view->tag();
        Q_UNUSED(data);
    }
};
} // namespace

void WidgetsTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    screen_ = new Probe(QStringLiteral("订单"), &log_);
    window_->setRootViewController(new QZBaseNavigationController(screen_));
}

void WidgetsTest::cleanup()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

// Builds a prompt with a fixed title and a tag of 10086. With pair true the single confirm button
// is hidden, leaving the confirm and cancel pair. The prompt is tied to the given screen or, when
// none is given, to screen_. Tests then advance the clock by about 0.3 s so the reveal can finish.
QZWarmPromptView *WidgetsTest::showPrompt(const QString &message, bool pair, QZWarmPromptViewDelegate *delegate,
                                          ViewController *screen)
{
    auto *prompt = QZWarmPromptView::initWithNib();
    prompt->theTitleLabel()->setText(QStringLiteral("温馨提示"));
    prompt->theMessageLabel()->setText(message);
    prompt->singleConfirmButton()->setHidden(pair);
    prompt->setTag(10086);
    prompt->configWarmPromptViewWithDelegate(delegate, screen ? screen : screen_);
    return prompt;
}

void WidgetsTest::promptSizeFollowsItsMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lines");
    QTest::newRow("one line") << QStringLiteral("确定承接订单？") << 1;
    // The message that wraps is expected to need three lines at the prompt's width.
    QTest::newRow("wrapping") << QStringLiteral("您的账号已在其他设备登录，请确认是否由您本人操作，如非本人操作请尽快修改登录密码。") << 3;
}

void WidgetsTest::promptSizeFollowsItsMessage()
{
    QFETCH(QString, message);
    QFETCH(int, lines);
    ConfirmCounter delegate;
    auto *prompt = showPrompt(message, true, &delegate);
    // The message area is 0.8 × 375 - 30 = 270 points wide at an 18-point font. The height is
    // rounded up as the prompt rounds it.
    const double measured =
        std::ceil(Public::calculateStringRectWithtextString(message, 18, 0.8 * 375 - 30).height());
    const double oneLine = std::ceil(Public::calculateStringRectWithtextString(QStringLiteral("确"), 18, 270).height());
    QCOMPARE(prompt->theMessageLabelConstraintHeight(), measured);
    // The measured height must exceed lines - 1 single-line heights and be at most lines of them:
    // more than 2 and at most 3 line heights for the wrapping message.
    QVERIFY(measured > (lines - 1) * oneLine && measured <= lines * oneLine);
    // The prompt is 0.8 × 375 = 300 points wide.
    QCOMPARE(prompt->width(), 300);
    // The height grows one point per point of message height: a measured height of m gives m +
    // 159.
    QCOMPARE(prompt->height(), int(measured) + 159);
    // Centred on the screen; the title keeps its place and the buttons sit under the message.
    QCOMPARE(prompt->mapTo(window_.get(), QPoint(0, 0)),
             QPoint((375 - 300) / 2, (667 - prompt->height()) / 2));
    // The centring works out to an x of (375 - 300) / 2 = 37 in integer division. The title stays
    // at 28 whatever the message.
    QCOMPARE(prompt->theTitleLabel()->y(), 28);
    // The buttons sit 15 points below a message area that runs from 85 to 85 + m.
    QCOMPARE(prompt->confirmButton()->y(), 85 + int(measured) + 15);
    QCOMPARE(prompt->theMessageLabel()->height(), int(measured));
}

void WidgetsTest::promptShowsOneButtonOrThePair()
{
    ConfirmCounter delegate;
    auto *single = showPrompt(QStringLiteral("已完成"), false, &delegate);
    // Lets the reveal finish before checking which buttons are visible.
    clock().advance(0.3);
    QVERIFY(single->singleConfirmButton()->isVisible());
    QVERIFY(!single->confirmButton()->isVisible());
    QVERIFY(!single->cancelButton()->isVisible());
    // Closes the first prompt before the second is shown.
    single->clickCancelButton();
    clock().advance(0.3);
    auto *pair = showPrompt(QStringLiteral("确认收到乘客付款？"), true, &delegate);
    clock().advance(0.3);
    QVERIFY(!pair->singleConfirmButton()->isVisible());
    QVERIFY(pair->confirmButton()->isVisible());
    QVERIFY(pair->cancelButton()->isVisible());
}

void WidgetsTest::promptConfirmsOnce()
{
    ConfirmCounter delegate;
    QPointer<QZWarmPromptView> prompt = showPrompt(QStringLiteral("确定承接订单？"), true, &delegate);
    clock().advance(0.3);
    QVERIFY(UiTest::click(prompt->confirmButton()));
    QCOMPARE(delegate.count, 1);
    // The delegate sees the tag that showPrompt set.
    QCOMPARE(delegate.lastTag, 10086);
    // A second tap while it fades does nothing.
    clock().advance(0.1);
    QVERIFY(UiTest::click(prompt->confirmButton()));
    // Calling the confirm handler directly is ignored in the same way a tap is.
    prompt->clickConfirmButton();
    QCOMPARE(delegate.count, 1);
    // 0.1 + 0.25 = 0.35 s since the tap, past the 0.3 s fade, so the prompt and its backdrop are
    // gone once deletes are flushed.
    clock().advance(0.25);
    UiTest::processDeferredDeletes();
    QVERIFY(!prompt);
    QVERIFY(window_->layers().isEmpty());
}

void WidgetsTest::promptWithoutDelegateStays()
{
    auto *deleted = new ConfirmCounter;
    QPointer<QZWarmPromptView> prompt = showPrompt(QStringLiteral("确定承接订单？"), false, deleted);
    delete deleted; // the delegate is held weakly: it is gone now
    clock().advance(0.3);
    // Confirming with the delegate gone leaves the prompt up: it is still shown a second later.
    QVERIFY(UiTest::click(prompt->singleConfirmButton()));
    clock().advance(1);
    UiTest::processDeferredDeletes();
    QVERIFY(prompt);
    QVERIFY(prompt->isPopupShown());
}

void WidgetsTest::cancelAndCloseDoNotTellTheDelegate_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("cancel") << QStringLiteral("cancelButton");
    QTest::newRow("top-right close") << QStringLiteral("closeButton");
}

void WidgetsTest::cancelAndCloseDoNotTellTheDelegate()
{
    QFETCH(QString, button);
    ConfirmCounter delegate;
    QPointer<QZWarmPromptView> prompt = showPrompt(QStringLiteral("确定承接订单？"), true, &delegate);
    clock().advance(0.3);
    // The button is looked up by its object name from the data row.
    QVERIFY(UiTest::click(UiTest::find(prompt, button)));
    clock().advance(0.3);
    UiTest::processDeferredDeletes();
    QVERIFY(!prompt);
    // Neither button calls the delegate, though both close the prompt.
    QCOMPARE(delegate.count, 0);
}

void WidgetsTest::popupRevealsThenFadesAndLeavesAfterItsTransition()
{
    ConfirmCounter delegate;
    QPointer<QZWarmPromptView> prompt = showPrompt(QStringLiteral("确定承接订单？"), true, &delegate);
    QPointer<QWidget> backdrop = prompt->backgroundView();
    QVERIFY(backdrop && backdrop->isVisible());
    // The backdrop covers the whole window.
    QCOMPARE(backdrop->geometry(), window_->rect());
    // Revealed from the top: half way through, the upper half shows.
    clock().advance(0.15);
    QVERIFY(!prompt->mask().isEmpty());
    // Halfway through the reveal, the mask is a band from the top edge that is shorter than the
    // prompt.
    QVERIFY(prompt->mask().boundingRect().height() < prompt->height());
    QCOMPARE(prompt->mask().boundingRect().top(), 0);
    clock().advance(0.2);
    // At 0.35 s the reveal is over and the mask is cleared, so the whole prompt shows.
    QVERIFY(prompt->mask().isEmpty());
    // Hidden: still there for 0.3 s, then gone with its backdrop.
    prompt->dismisstheWarmPromtView();
    // After 0.29 s of the 0.3 s fade the prompt and backdrop are still there, and another 0.02 s
    // passes the end.
    clock().advance(0.29);
    QVERIFY(backdrop && backdrop->isVisible());
    QVERIFY(prompt->isDismissing());
    clock().advance(0.02);
    UiTest::processDeferredDeletes();
    QVERIFY(!backdrop);
    QVERIFY(!prompt);
}

void WidgetsTest::popupBlocksTouchesAndKeysBelow()
{
    auto *below = new QZHighlightButton(screen_);
    below->setTitle(QStringLiteral("接单"));
    // Placed in screen coordinates below the 64-point bar, so in window coordinates it spans y 314
    // to 358.
    below->setGeometry(20, 250, 335, 44); // above the keyboard
    below->show();
    auto *field = new QLineEdit(screen_);
    field->setGeometry(20, 100, 335, 40);
    field->show();
    int taps = 0;
    connect(below, &QAbstractButton::clicked, [&] { ++taps; });

    QVERIFY(UiTest::click(below));
    QCOMPARE(taps, 1);
    // Before the prompt, both taps and typing reach the widgets underneath.
    QVERIFY(UiTest::typeText(field, QStringLiteral("京")));

    ConfirmCounter delegate;
    QPointer<QZWarmPromptView> prompt = showPrompt(QStringLiteral("确定承接订单？"), true, &delegate);
    clock().advance(0.3);
    // click returns false when the target is covered and the click does not reach it.
    QVERIFY(!UiTest::click(below));             // covered by the backdrop
    // 64 + 260 = 324 lies inside the button's window area, yet the tap lands on the backdrop.
    UiTest::clickAt(window_.get(), QPoint(30, 64 + 260)); // a tap on the dimmed area does nothing
    QCOMPARE(taps, 1);
    QVERIFY(prompt->isPopupShown());
    // Neither committed input-method text nor a key press reaches the field while the prompt is
    // up, so it keeps its one character.
    UiTest::commitText(QStringLiteral("A"));
    QTest::keyClick(field, Qt::Key_B);
    QCOMPARE(field->text(), QStringLiteral("京"));

    prompt->clickCancelButton();
    clock().advance(0.3);
    // Once the prompt has faded, taps reach the button again.
    QVERIFY(UiTest::click(below));
    QCOMPARE(taps, 2);
}

void WidgetsTest::popupGoesWithItsScreen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("leaves");
    // As the new-order pop-up replaces an order screen in its presented stack.
    QTest::newRow("its stack replaced by another screen") << "replaced" << true;
    QTest::newRow("dismissed with a transition") << "dismissed" << true;
    QTest::newRow("popped") << "popped" << true;
    QTest::newRow("no longer under the window's root") << "new root" << true;
    QTest::newRow("covered by a screen it presents, then back") << "covered" << false;
}

void WidgetsTest::popupGoesWithItsScreen()
{
    QFETCH(QString, how);
    QFETCH(bool, leaves);
    auto *root = window_->rootViewController();
    auto *screen = new Probe(QStringLiteral("订单详情"), &log_);
    // Chooses the stack the owning screen lives in: a new presented navigation stack, a direct
    // presentation, or a push onto the root stack for the pop and root-change cases.
    if (how == QLatin1String("replaced"))
        QVERIFY(root->presentViewController(new QZBaseNavigationController(screen), false));
    else if (how == QLatin1String("dismissed") || how == QLatin1String("covered"))
        QVERIFY(root->presentViewController(screen, false));
    else
        screen_->navigationController()->pushViewController(screen, false);
    ConfirmCounter delegate;
    QPointer<QZWarmPromptView> prompt = showPrompt(QStringLiteral("请选择取消原因"), true, &delegate, screen);
    clock().advance(0.3);

    // Watches the owning screen, so the late prompt below can be tied to it while it still exists.
    QPointer<Probe> guard(screen);
    if (how == QLatin1String("replaced")) {
        root->presentInPlaceOfPresented(new Probe(QStringLiteral("新订单"), &log_));
    } else if (how == QLatin1String("dismissed")) {
        screen->dismissViewController(true);
    } else if (how == QLatin1String("popped")) {
        screen_->navigationController()->popViewController(true);
    } else if (how == QLatin1String("new root")) {
        window_->setRootViewController(new Probe(QStringLiteral("大厅"), &log_));
    } else {
        // The owning screen presents another screen over itself, and later dismisses it.
        QVERIFY(screen->presentViewController(new Probe(QStringLiteral("支付"), &log_), true));
        clock().advance(0.5);
        QVERIFY(prompt); // under the screen on top, still there
        screen->dismissViewController(true);
    }
    // Lets every animated transition and the prompt's fade finish.
    clock().advance(0.5);
    if (!leaves) {
        UiTest::processDeferredDeletes();
        // Uncovered again, the prompt is still shown and still confirms.
        QVERIFY(prompt && prompt->isPopupShown() && prompt->isVisible());
        QVERIFY(UiTest::click(prompt->confirmButton()));
        QCOMPARE(delegate.count, 1);
        return;
    }
    // Gone with its backdrop: nothing floats over the screens that stay, and nothing is confirmed.
    QVERIFY(!prompt || !prompt->isVisible());
    // No window layer may still hold a pop-up or be the backdrop. A failure prints the layer's
    // name.
    for (QWidget *layer : window_->layers())
        QVERIFY2(!layer->findChild<PopupView *>() && layer->objectName() != QLatin1String("popupBackdrop"),
                 qPrintable(layer->objectName()));
    // A prompt that comes late for the screen that left is not shown either.
    QVERIFY(guard);
    // The warning must be emitted: QTest fails the test if an ignored message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not showing .* the screen has left")));
    // The same screen, through the guard, now that it has left the window.
    QPointer<QZWarmPromptView> late = showPrompt(QStringLiteral("确认收到乘客付款？"), true, &delegate, guard);
    QVERIFY(!late || !late->isPopupShown());
    UiTest::processDeferredDeletes();
    QVERIFY(!prompt);
    // Over the whole test, no confirmation reached the delegate.
    QCOMPARE(delegate.count, 0);
}

void WidgetsTest::plainAlertHasOneButtonThatCloses()
{
    QPointer<AlertController> alert = Public::showAlertVIewWithTitle(QStringLiteral("分享失败"), QStringLiteral("请稍后重试"));
    QVERIFY(alert);
    clock().advance(0.3);
    QVERIFY(alert->isVisible());
    // An alert built by this helper has a single action button.
    QCOMPARE(alert->actionButtons().size(), 1);
    QCOMPARE(UiTest::find<QLabel>(alert, QStringLiteral("alertTitle"))->text(), QStringLiteral("分享失败"));
    auto *title = UiTest::find<QLabel>(alert, QStringLiteral("alertTitle"));
    auto *message = UiTest::find<QLabel>(alert, QStringLiteral("alertMessage"));
    QCOMPARE(message->text(), QStringLiteral("请稍后重试"));
    QVERIFY(title->height() > 0 && message->height() > 0);
    // The message scrolls in a view of its own under the title.
    QVERIFY(message->mapTo(alert, QPoint(0, 0)).y() >= title->mapTo(alert, QPoint(0, title->height())).y());
    QAbstractButton *ok = UiTest::findButton(window_.get(), QStringLiteral("确定"));
    QVERIFY(ok);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("ui_alert")).isEmpty());
    // It lies over everything: a tap below reaches nothing.
    QVERIFY(!UiTest::click(UiTest::find(window_.get(), QStringLiteral("navigationTitle"))));
    QVERIFY(UiTest::click(ok));
    clock().advance(0.3);
    UiTest::processDeferredDeletes();
    QVERIFY(!alert);
}

void WidgetsTest::presentedAlertRunsItsHandlerAfterClosing()
{
    QStringList steps;
    auto *alert = new AlertController(QStringLiteral("升级提示"), QStringLiteral("修复已知问题"));
    // The cancel action, added first.
    alert->addAction(QStringLiteral("暂不升级"), AlertAction::Style::Cancel, [&] { steps << "later"; });
    alert->addAction(QStringLiteral("立即升级"), AlertAction::Style::Default, [&] {
        steps << QStringLiteral("update, alert still presented: %1").arg(screen_->presentedViewController() != nullptr);
    });
    // The handler texts record what happened and whether the alert was still presented when the
    // handler ran.
    QVERIFY(screen_->presentViewController(alert, true));
    clock().advance(0.5);
    // Over full screen: the screen below stays on show.
    QVERIFY(screen_->isAppeared());
    QVERIFY(screen_->isVisible());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("ui_alert_two_buttons")).isEmpty());
    // The cancel button sits on the left of the pair.
    QVERIFY(alert->actionButtons().at(0)->x() < alert->actionButtons().at(1)->x());
    QVERIFY(UiTest::click(UiTest::findButton(window_.get(), QStringLiteral("立即升级"))));
    // The second tap comes while the alert is closing and is ignored, so the cancel handler never
    // runs.
    alert->tapAction(0); // a second tap while it closes does nothing
    // The handler has not run at the moment of the tap.
    QVERIFY(steps.isEmpty());
    clock().advance(0.5);
    // The bool argument prints as 0: when the handler ran, the alert was no longer presented.
    QCOMPARE(steps, QStringList{QStringLiteral("update, alert still presented: 0")});
}

void WidgetsTest::alertTappedWhileItFadesInCloses()
{
    int calls = 0;
    QPointer<AlertController> alert = new AlertController(QStringLiteral("4008106688"), QString());
    alert->addAction(QStringLiteral("取消"), AlertAction::Style::Cancel);
    alert->addAction(QStringLiteral("呼叫"), AlertAction::Style::Default, [&] { ++calls; });
    // The alert is shown directly rather than presented from a screen, and show() reports whether
    // it appeared.
    QVERIFY(alert->show());
    clock().advance(0.05);
    // Tapped 0.05 s into the fade-in. The tap still closes the alert, and the handler runs once it
    // has closed.
    alert->tapAction(1);
    clock().advance(0.5);
    QCOMPARE(calls, 1);
    UiTest::processDeferredDeletes();
    QVERIFY(!alert);
}

void WidgetsTest::actionSheetSitsAtTheBottom()
{
    QString chosen;
    // An action sheet with no title and no message, holding only its two actions.
    auto *sheet = new AlertController(QString(), QString(), AlertController::Style::ActionSheet);
    sheet->addAction(QStringLiteral("取消"), AlertAction::Style::Cancel, [&] { chosen = QStringLiteral("cancel"); });
    sheet->addAction(QStringLiteral("从图库中选取"), AlertAction::Style::Default, [&] { chosen = QStringLiteral("library"); });
    QVERIFY(screen_->presentViewController(sheet, true));
    clock().advance(0.5);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("ui_action_sheet")).isEmpty());
    Button *cancel = sheet->actionButtons().at(0);
    Button *library = sheet->actionButtons().at(1);
    // The cancel button on its own card at the very bottom, the choice above it.
    QCOMPARE(cancel->mapTo(window_.get(), QPoint(0, cancel->height())).y(), 667 - 10);
    // The other choice ends above the top of the cancel button.
    QVERIFY(library->mapTo(window_.get(), QPoint(0, library->height())).y() < cancel->mapTo(window_.get(), QPoint()).y());
    QVERIFY(UiTest::click(library));
    clock().advance(0.5);
    QCOMPARE(chosen, QStringLiteral("library"));
    // Choosing an action runs its handler and dismisses the sheet.
    QVERIFY(!screen_->presentedViewController());
}

void WidgetsTest::barButtonBuilders()
{
    int taps = 0;
    // A plain object whose lifetime gates both actions, deleted by hand below.
    auto *target = new QObject;
    std::unique_ptr<BarButtonItem> left(
        Public::getLeftBarButtonItemWithnormalImage("icon_back", "icon_back", [&] { ++taps; }, target));
    std::unique_ptr<BarButtonItem> right(
        Public::getOneRightBarButtonItemWithnormalImage("icon_close", "icon_back", [&] { ++taps; }, target));
    auto *leftButton = qobject_cast<QAbstractButton *>(left->customView());
    auto *rightButton = qobject_cast<QAbstractButton *>(right->customView());
    // The left builder gives a 64 × 44 button and the right one 44 × 44.
    QCOMPARE(leftButton->size(), QSize(64, 44));
    QCOMPARE(rightButton->size(), QSize(44, 44));
    auto *leftImage = UiTest::find<QLabel>(leftButton, "barButtonImage");
    auto *rightImage = UiTest::find<QLabel>(rightButton, "barButtonImage");
    // The 18-point image is centred vertically at y (44 - 18) / 2 = 13. It sits at the left edge
    // in the left button and at 44 - 18 = 26 in the right one.
    QCOMPARE(leftImage->geometry(), QRect(0, 13, 18, 18));
    QCOMPARE(rightImage->geometry(), QRect(26, 13, 18, 18));
    // Unselected, the button shows the first image it was given.
    QCOMPARE(rightImage->pixmap().toImage(), imageNamed("icon_close").toImage());
    // A new button is never selected: the first image shows until it is.
    rightButton->setCheckable(true);
    rightButton->setChecked(true);
    // Once checked, it shows the second image.
    QCOMPARE(rightImage->pixmap().toImage(), imageNamed("icon_back").toImage());
    leftButton->click();
    rightButton->click();
    QCOMPARE(taps, 2);
    delete target; // the action runs only while its target lives
    leftButton->click();
    QCOMPARE(taps, 2);
}

void WidgetsTest::buttonLooks()
{
    // A button with an orange background gets a corner radius of 3 from configureBasicattributes,
    // along with background images for its highlighted and disabled states.
    auto *plain = new QZHighlightButton(screen_);
    plain->setGeometry(20, 300, 200, 44);
    plain->setBackgroundColor(Look::accentOrange());
    plain->configureBasicattributes();
    plain->show();
    QCOMPARE(plain->cornerRadius(), 3.0);
    QVERIFY(!plain->backgroundImageForState(Button::Highlighted).isNull());
    QVERIFY(!plain->backgroundImageForState(Button::Disabled).isNull());
    // setDown and setEnabled move the reported state to highlighted and to disabled.
    plain->setDown(true);
    QCOMPARE(plain->currentState(), Button::Highlighted);
    plain->setDown(false);
    plain->setEnabled(false);
    QCOMPARE(plain->currentState(), Button::Disabled);

    // This button never takes on a pressed look: held down it reports the normal state and draws
    // the same pixels as when released.
    auto *option = new HandingButton(screen_);
    option->setGeometry(20, 360, 120, 40);
    option->setTitle(QStringLiteral("即时订单"));
    option->setImage(imageNamed("icon_back"));
    option->show();
    option->setDown(true); // pressed and held
    QCOMPARE(option->currentState(), Button::Normal);
    const QImage pressed = option->grab().toImage();
    option->setDown(false);
    QCOMPARE(option->grab().toImage(), pressed);
    QCOMPARE(option->titleColorForState(Button::Normal), QColor(51, 51, 51));
    QCOMPARE(option->font().pixelSize(), 15);
}

void WidgetsTest::clearButtonIsDrawnAtTheScreensScale_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<double>("windowScale"); // the platform window's own
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("pixels");
    // Pixel size is side × screen scale: 16 × 2 = 32, 16 × 3 = 48, 22 × 3 = 66.
    QTest::newRow("two times") << "375x667@2" << 2.0 << 16 << 32;
    QTest::newRow("three times, headless") << "414x736@3" << 3.0 << 16 << 48;
    QTest::newRow("three times, large") << "414x736@3" << 3.0 << 22 << 66;
    // Here the window's own scale is 1, yet the icon still comes out at the screen's 48 pixels.
    QTest::newRow("three times, pictured from a one-times window") << "414x736@3" << 1.0 << 16 << 48;
}

// The clear button is drawn with as many pixels as the phone's screen has for it, not blown up from
// a picture made for another scale.
void WidgetsTest::clearButtonIsDrawnAtTheScreensScale()
{
    QFETCH(QString, screen);
    QFETCH(double, windowScale);
    QFETCH(int, side);
    QFETCH(int, pixels);
    const PhoneScreen before = PhoneScreen::main();
    // The main screen is changed for this test only. The scope guard puts it back even when a
    // check fails and returns early.
    PhoneScreen::setMain(*PhoneScreen::fromText(screen));
    const auto restore = qScopeGuard([&] { PhoneScreen::setMain(before); });
    TextField field;
    field.setClearButtonShown(true);
    // The clear action is found by the object name QLineEdit gives it.
    auto *clear = field.findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    QVERIFY(clear);
    // Asks the icon for a square of side points at the window's scale.
    const QPixmap drawn = clear->icon().pixmap(QSize(side, side), windowScale);
    QCOMPARE(drawn.size(), QSize(pixels, pixels));
    // The cross's white strokes cross the grey disc at its centre.
    const QImage image = drawn.toImage();
    // Colours match within 8 on every channel, alpha included.
    const auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8 && qAbs(a.blue() - b.blue()) < 8
            && qAbs(a.alpha() - b.alpha()) < 8;
    };
    // The centre is white, where the strokes cross. A quarter of the way down, plus 2 pixels, the
    // grey disc shows. The corner outside the disc is fully transparent.
    QVERIFY(near(image.pixelColor(image.width() / 2, image.height() / 2), Qt::white));
    QVERIFY(near(image.pixelColor(image.width() / 2, image.height() / 4 + 2), QColor(199, 199, 205)));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

// What a one-line label draws follows its text, its width and its font, whichever changes: the
// whole text where it fits, else the most of it that does, ended with "…".
void WidgetsTest::labelShowsWhatFitsAsItsTextWidthAndFontChange()
{
    Label label;
    label.setFont(Look::font(15));
    label.resize(120, 20);
    // The expected text is what QFontMetricsF elides to the label's contents width. The check also
    // asks that the shown text fits that width and that it is unchanged after a paint.
    const auto verifyShows = [&label](const char *step) {
        const QString shown = label.shownText();
        const QFontMetricsF metrics(label.font());
        const QString wanted = metrics.elidedText(label.text(), Qt::ElideRight, label.contentsRect().width());
        QVERIFY2(shown == wanted, qPrintable(QStringLiteral("%1: shows %2, not %3").arg(step, shown, wanted)));
        QVERIFY2(metrics.horizontalAdvance(shown) <= label.contentsRect().width(), step);
        // Painting draws it as worked out.
        QVERIFY2(!label.grab().isNull() && label.shownText() == wanted, step);
    };
    // Too long for 120 points at 15, so it ends in an ellipsis.
    const QString address = QStringLiteral("首都机场3号航站楼国际出发层东侧出口");
    label.setText(QStringLiteral("机场"));
    verifyShows("short");
    QCOMPARE(label.shownText(), QStringLiteral("机场"));
    label.setText(address);
    verifyShows("long");
    // U+2026 is the single-character ellipsis.
    QVERIFY(label.shownText().endsWith(QChar(0x2026)));
    const QString narrow = label.shownText();
    label.resize(200, 20);
    verifyShows("wider");
    // At 200 points, more of the address shows than at 120.
    QVERIFY(label.shownText().size() > narrow.size());
    label.setFont(Look::font(19));
    verifyShows("larger font");
    label.resize(600, 20);
    verifyShows("wide enough");
    // At 600 points the whole address fits even at size 19.
    QCOMPARE(label.shownText(), address);
    label.setText(QStringLiteral("西站"));
    verifyShows("short again");
    // Only the shown text is shortened: text() always returns what was set.
    QCOMPARE(label.text(), QStringLiteral("西站"));
}

// A one-line label shows one line, a text too long for it ending in "…"; a label that wraps
// breaks a word too long for its width, and ends its last line in "…" when its lines do not fit
// its height. Whatever it draws lies within its bounds.
void WidgetsTest::labelKeepsToItsLinesAndEndsTheLastInAnEllipsis_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    QTest::addColumn<int>("lines");     // how many lines of text the label is high; 0: as many as it needs
    QTest::addColumn<QString>("shown"); // "…": ends in "…"; else what it shows exactly
    const QString longWord = QString(QLatin1Char('W')).repeated(3000);
    // On one line, each line feed, tab or CR LF pair shows as a single space.
    QTest::newRow("line feed and tab on one line") << QStringLiteral("朝阳路\n8号\t院\r\n东门") << false << 1
                                                   << QStringLiteral("朝阳路 8号 院 东门");
    // Three thousand W characters form one word far wider than a line, so even that word must end
    // in an ellipsis.
    QTest::newRow("a word wider than the line") << longWord << false << 1 << QStringLiteral("…");
    // Four lines in a box two lines high: the second line shown ends in an ellipsis.
    QTest::newRow("four lines in two") << QStringLiteral("国贸三座\n东门\n南侧\n雨棚下") << true << 2
                                       << QStringLiteral("国贸三座\n东门…");
    QTest::newRow("four lines in four") << QStringLiteral("国贸三座\n东门\n南侧\n雨棚下") << true << 4
                                        << QStringLiteral("国贸三座\n东门\n南侧\n雨棚下");
    // With wrapping and no line limit, the word is broken across as many lines as heightForWidth
    // gives, and every character shows.
    QTest::newRow("a word wider than the box wraps") << longWord << true << 0 << QString();
    // Tags and entities are shown as plain characters, not as rich text.
    QTest::newRow("markup stays text") << QStringLiteral("<b>粗</b><img src=x><br>换行") << false << 1
                                       << QStringLiteral("<b>粗</b><img src=x><br>换行");
}

void WidgetsTest::labelKeepsToItsLinesAndEndsTheLastInAnEllipsis()
{
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    QFETCH(int, lines);
    QFETCH(QString, shown);
    Label label(text);
    label.setFont(Look::font(15));
    label.setWordWrap(wraps);
    const QFontMetricsF metrics(label.font());
    // Wrapping labels are 200 points wide, one-line labels 300.
    const int width = wraps ? 200 : 300;
    // The height of its first `lines` lines as they are laid out.
    const QString firstLines = text.split(QLatin1Char('\n')).mid(0, lines).join(QLatin1Char('\n'));
    const int height = lines > 0 ? int(std::ceil(wrappedTextRect(label.font(), firstLines, width).height()))
                                 : label.heightForWidth(width);
    label.resize(width, height);
    QVERIFY(!label.grab().isNull());
    const QStringList drawn = label.shownText().split(QLatin1Char('\n'));
    // Every drawn line must fit the label's width.
    for (const QString &line : drawn)
        QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line.left(40)));
    if (lines > 0)
        QVERIFY(drawn.size() <= lines);
    if (shown == QStringLiteral("…")) {
        QVERIFY2(drawn.last().endsWith(QChar(0x2026)), qPrintable(drawn.last()));
        // The long word on one line is drawn as a single elided line.
        QCOMPARE(drawn.size(), 1);
    } else if (!shown.isEmpty()) {
        QCOMPARE(label.shownText(), shown);
    } else {
        // Every character shows, on as many lines as the measured height holds.
        QVERIFY(drawn.size() > 1);
        // Joining the drawn lines gives back the text, so wrapping added breaks and dropped
        // nothing.
        QCOMPARE(drawn.join(QString()), text);
    }
    QCOMPARE(label.text(), text);
}

// An error of a thousand characters (a refusal from the operator) fits the window in its box, cut
// with "…", and goes after the time its shown text takes by the usual formula: it does not hold
// the screen and its touches for a minute.
void WidgetsTest::longOverlayMessageFitsItsWindowAndGoesInTime_data()
{
    // Adds the screen-size rows that supply the screen column fetched below.
    UiTest::addScreenRows();
}

void WidgetsTest::longOverlayMessageFitsItsWindowAndGoesInTime()
{
    QFETCH(QSize, screen);
    const PhoneScreen usual = PhoneScreen::main();
    StatusOverlay &overlay = StatusOverlay::shared();
    // The overlay is shared across tests. The guard dismisses it and restores its mask and the
    // main screen afterwards.
    const StatusOverlay::Mask mask = overlay.defaultMask();
    const auto restore = qScopeGuard([&] {
        overlay.dismiss();
        overlay.setDefaultMask(mask);
        PhoneScreen::setMain(usual);
    });
    PhoneScreen::setMain(PhoneScreen(screen, 2));
    // A new window is built after the main screen changes, so it takes the new size. Resetting the
    // unique pointer destroys init's window.
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    window_->setRootViewController(new QZBaseNavigationController(new Probe(QStringLiteral("登录"), &log_)));
    overlay.setDefaultMask(StatusOverlay::Mask::Black);
    // The 17-character phrase repeated 59 times gives 1003 characters, and left(1000) cuts that to
    // exactly 1000.
    const QString errormsg = QStringLiteral("账号异常，请联系客服处理后再登录。").repeated(59).left(1000);
    QCOMPARE(errormsg.size(), 1000);

    overlay.showError(errormsg);
    // While shown, the overlay takes the screen's input.
    QVERIFY(overlay.blocksInput());
    // text() keeps the full message. Only shownText() is cut.
    QCOMPARE(overlay.text(), errormsg);
    const QRect box = overlay.boxRect();
    QVERIFY2(window_->rect().contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    const QString shown = overlay.shownText();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown.right(10)));
    // Without its ellipsis, the shown text is a prefix of the message.
    QVERIFY(errormsg.startsWith(shown.chopped(1)));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("overlay-long-%1").arg(screen.width())).isEmpty());

    // The box takes at most half the window's height.
    QVERIFY2(box.height() <= window_->height() / 2, qPrintable(QString::number(box.height())));
    // Gone while a new order that came meanwhile can still be grabbed (its pop-up lasts 17 s).
    const double duration = overlay.displayDuration(shown);
    QVERIFY2(duration < 12, qPrintable(QString::number(duration)));
    // Still up 0.05 s before the end and gone 0.05 s after it, and input is released with it.
    clock().advance(duration - 0.05);
    QVERIFY(overlay.isShowing() && overlay.blocksInput());
    clock().advance(0.1);
    QVERIFY(!overlay.isShowing());
    QVERIFY(!overlay.blocksInput());

    // A message that fits shows whole for the usual time.
    overlay.showError(QStringLiteral("密码错误"));
    // A message that fits is shown unchanged.
    QCOMPARE(overlay.shownText(), QStringLiteral("密码错误"));
    clock().advance(overlay.displayDuration(QStringLiteral("密码错误")) - 0.05);
    QVERIFY(overlay.isShowing());
    clock().advance(0.1);
    QVERIFY(!overlay.isShowing());
}

// A fitted image is drawn whole in its proportions and centred, whichever changes: the image or
// the view's size.
void WidgetsTest::imageViewFitsItsImageAsImageAndSizeChange()
{
    ImageView view;
    view.setContentMode(ImageView::ContentMode::AspectFit);
    // Makes a pixmap of a single colour.
    const auto solid = [](QColor colour, QSize size) {
        QPixmap pixmap(size);
        pixmap.fill(colour);
        return pixmap;
    };
    // What shows at a point of the view, drawn at twice the points as on the phone.
    const auto colourAt = [&view](QPointF point) {
        // Rendered at device pixel ratio 2 into a transparent image without the background, so any
        // area the image does not cover reads as alpha 0.
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags()); // without the background
        return image.pixelColor((point * 2).toPoint());
    };
    view.resize(100, 100);
    view.setPixmap(solid(Qt::red, QSize(400, 200)));
    // A 400 × 200 image in a 100 × 100 view is scaled by 0.25 to 100 × 50 and centred at y (100 -
    // 50) / 2 = 25.
    QCOMPARE(view.imageRect(), QRectF(0, 25, 100, 50));
    QCOMPARE(colourAt({50, 50}), QColor(Qt::red));
    // The point at y 20 lies above the image, so it is transparent.
    QCOMPARE(colourAt({50, 20}).alpha(), 0);

    view.setPixmap(solid(Qt::blue, QSize(400, 200)));
    // Replacing the pixmap redraws it in the same place.
    QCOMPARE(colourAt({50, 50}), QColor(Qt::blue));

    view.resize(200, 100);
    // A 2:1 view matches the 2:1 image exactly, so the image fills it.
    QCOMPARE(view.imageRect(), QRectF(0, 0, 200, 100));
    QCOMPARE(colourAt({100, 5}), QColor(Qt::blue));
    QCOMPARE(colourAt({195, 95}), QColor(Qt::blue));

    view.resize(60, 100);
    // At 60 × 100 the scale is 0.15, giving 60 × 30 centred at y (100 - 30) / 2 = 35.
    QCOMPARE(view.imageRect(), QRectF(0, 35, 60, 30));
    QCOMPARE(colourAt({30, 50}), QColor(Qt::blue));
    // The point at y 30 lies above y 35, so it is transparent.
    QCOMPARE(colourAt({30, 30}).alpha(), 0);
}

void WidgetsTest::imageHelpers()
{
    // One point wide and 44 high, drawn at a pixel ratio of 1, so the last pixel row is 43.
    const QPixmap solid = QWImageTool::imageWithColor(QColor(81, 81, 81), QSizeF(1, 44));
    QCOMPARE(solid.size(), QSize(1, 44));
    QCOMPARE(solid.devicePixelRatio(), 1.0);
    QCOMPARE(solid.toImage().pixelColor(0, 43), QColor(81, 81, 81));

    const StretchableImage middle = UIImageQW::resizedImage("star_heiglight_bg");
    QVERIFY(!middle.isNull());
    // Called with no fractions, the caps are 5 points on both axes.
    QCOMPARE(middle.leftCapWidth(), 5.0);
    QCOMPARE(middle.topCapHeight(), 5.0);
    const StretchableImage third = UIImageQW::resizedImage("star_heiglight_bg", 0.33, 0.99);
    // The fractions set the caps: 0.33 gives a 3-point left cap and 0.99 a 9-point top cap.
    QCOMPARE(third.leftCapWidth(), 3.0);
    QCOMPARE(third.topCapHeight(), 9.0);
    // An image name with no image gives a null result.
    QVERIFY(UIImageQW::resizedImage("no_such_image").isNull());
    // Stretched wide, the caps keep their rounded corners and the middle is filled.
    QImage canvas(200, 44, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // Stretched to 200 × 44, the middle at (100, 22) shows the fill colour and the top-left corner
    // stays transparent.
    middle.draw(&p, QRectF(0, 0, 200, 44));
    p.end();
    QCOMPARE(canvas.pixelColor(100, 22), QColor(0xDC, 0xA0, 0x1E));
    QCOMPARE(canvas.pixelColor(0, 0).alpha(), 0);
}

void WidgetsTest::pushedBackScreenWithPromptLooksLikeAPhone()
{
    auto *nav = qobject_cast<NavigationController *>(window_->rootViewController());
    auto *detail = new BackProbe(QStringLiteral("订单详情"), &log_);
    // Pushed animated, and 0.5 s lets the push finish before the label and the prompt are added.
    nav->pushViewController(detail, true);
    clock().advance(0.5);
    auto *label = new QLabel(QStringLiteral("从 鸥迅大厦 到 火车站"), detail);
    label->setFont(Look::font(17));
    label->setGeometry(15, 20, 345, 30);
    label->show();
    ConfirmCounter delegate;
    showPrompt(QStringLiteral("确定承接订单？"), true, &delegate);
    // 0.35 s is past the prompt's 0.3 s reveal.
    clock().advance(0.35);

    const QString path = UiTest::saveScreenshot(window_.get(), QStringLiteral("ui_pushed_back_screen_with_prompt"));
    QVERIFY(!path.isEmpty());
    const QImage shot(path);
    // 375 × 667 points at scale 2.
    QCOMPARE(shot.size(), QSize(750, 1334));
    // Bar grey 231 and screen grey 238, both under the backdrop's black at 0.3.
    auto dimmed = [](int grey) { return int(grey * (1.0 - 77 / 255.0)); };
    // Pixel (600, 90) is 45 points down, inside the bar. Pixel (40, 1200) is 600 points down, in
    // the screen's background.
    QVERIFY(std::abs(qGray(shot.pixel(600, 90)) - dimmed(231)) <= 1);
    QVERIFY(std::abs(qGray(shot.pixel(40, 1200)) - dimmed(238)) <= 1);
    QVERIFY(qGray(shot.pixel(600, 90)) < qGray(shot.pixel(40, 1200)));
    // The prompt's card is white, its confirm button orange.
    const QPoint card = window_->findChild<QZWarmPromptView *>()->mapTo(window_.get(), QPoint(5, 70)) * 2;
    QCOMPARE(shot.pixelColor(card), QColor(255, 255, 255));
    // Chinese text is drawn with glyphs: the title area holds dark ink, not boxes of one colour.
    int dark = 0;
    // The block spans pixels 250 to 500 across and 70 to 110 down, that is 125 to 250 and 35 to 55
    // points: the bar's title area. It must hold more than 100 pixels darker than grey 100.
    for (int x = 250; x < 500; ++x)
        for (int y = 70; y < 110; ++y)
            if (qGray(shot.pixel(x, y)) < 100)
                ++dark;
    QVERIFY(dark > 100);
}

QTEST_MAIN(WidgetsTest)
#include "tst_widgets.moc"
