// The bar items of every screen a driver reaches from the root, on the three phone sizes: the root's
// own pages, and every other screen both pushed on a page's stack and presented as the first screen
// of a stack of its own. An item shows whole: a title item as wide as its title needs, an image item
// at the size its screen made it with its image inside, the back button at its width, and the left
// and right items apart.
#include "RootTestSupport.h"

#include "AboutViewController.h"
#include "Button.h"
#include "Clock.h"
#include "EnterMoneyViewController.h"
#include "FacePayHelpViewController.h"
#include "FaceToFacePayViewController.h"
#include "KJIFlySpeekerHelper.h"
#include "LookValues.h"
#include "MapManager.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "OrderHistoryViewController.h"
#include "PayDetailViewController.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZBankCardInformationController.h"
#include "QZBaseNavigationController.h"
#include "QZBindingBankCardController.h"
#include "QZCertificationController.h"
#include "QZCheckPaymentDetailController.h"
#include "QZFAQWithdrawalController.h"
#include "QZForgotPasswordController.h"
#include "QZGrabOrderDetailController.h"
#include "QZMessageController.h"
#include "QZModifyPasswordController.h"
#include "QZMyWalletController.h"
#include "QZOtherController.h"
#include "QZPersonalInformationController.h"
#include "QZRootController.h"
#include "QZSelectedTaxiCompanyController.h"
#include "QZSetLoginPasswordController.h"
#include "QZSetWithdrawalPasswordController.h"
#include "QZSettingController.h"
#include "QZUserLoginController.h"
#include "QZUserRegistController.h"
#include "QZWithdrawalController.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "RequestClass.h"
#include "ScrollView.h"
#include "ServiceAgreementViewController.h"
#include "ShareViewController.h"
#include "SpeechSynthesizer.h"
#include "StatisticsViewController.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "TripEndingAndPayWayController.h"
#include "UiTest.h"
#include "UserModelInRun.h"
#include "UserSuggestionViewController.h"

#include <QLabel>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
// The three ways a screen reaches the test: as one of the root's own pages, pushed on the menu
// page's navigation stack, or presented as the first screen of a new QZBaseNavigationController.
enum class Opening { RootPage, Pushed, Presented };

using Factory = std::function<ViewController *(bool presented)>;

// Built once as a function-local static, so the index a data row stores always names the same
// entry. Each Factory builds a new screen for each row. Its bool is true only for a presented row.
// Only the first three factories pass it on, through the flag each of those screens has for it;
// all the others ignore it.
const QList<QPair<const char *, Factory>> &screens()
{
    static const QList<QPair<const char *, Factory>> list = {
        {"order screen", [](bool presented) {
             auto *s = new QZGrabOrderDetailController;
             s->order_id = QStringLiteral("1001");
             s->isDialogEnter = presented;
             return s;
         }},
        {"trip end", [](bool presented) {
             auto *s = new TripEndingAndPayWayController;
             s->isPresented = presented;
             return s;
         }},
        {"message centre", [](bool presented) {
             auto *s = new QZMessageController;
             s->setIsPresentEnter(presented);
             return s;
         }},
        {"set login password", [](bool) { return new QZSetLoginPasswordController; }},
        {"fare entry", [](bool) { return new EnterMoneyViewController; }},
        {"payment details", [](bool) { return new QZCheckPaymentDetailController; }},
        {"pay detail", [](bool) { return new PayDetailViewController; }},
        {"history", [](bool) { return new OrderHistoryViewController; }},
        {"face-to-face", [](bool) { return new FaceToFacePayViewController; }},
        {"face-to-face help", [](bool) { return new FacePayHelpViewController; }},
        {"personal information", [](bool) { return new QZPersonalInformationController; }},
        {"certification", [](bool) { return new QZCertificationController; }},
        {"taxi companies", [](bool) { return new QZSelectedTaxiCompanyController; }},
        {"login", [](bool) { return new QZUserLoginController; }},
        {"registration", [](bool) { return new QZUserRegistController; }},
        {"forgotten password", [](bool) { return new QZForgotPasswordController; }},
        {"change password", [](bool) { return new QZModifyPasswordController; }},
        {"wallet", [](bool) { return new QZMyWalletController; }},
        {"withdrawal", [](bool) { return new QZWithdrawalController; }},
        {"withdrawal password", [](bool) { return new QZSetWithdrawalPasswordController; }},
        {"bank card", [](bool) { return new QZBankCardInformationController; }},
        {"bank card binding", [](bool) { return new QZBindingBankCardController; }},
        {"withdrawal help", [](bool) { return new QZFAQWithdrawalController; }},
        {"settings", [](bool) { return new QZSettingController; }},
        {"other", [](bool) { return new QZOtherController; }},
        {"about", [](bool) { return new AboutViewController; }},
        {"feedback", [](bool) { return new UserSuggestionViewController; }},
        {"agreement", [](bool) { return new ServiceAgreementViewController; }},
        {"statistics", [](bool) { return new StatisticsViewController; }},
        {"share", [](bool) { return new ShareViewController; }},
    };
    return list;
}
} // namespace
// Lets QTest data columns and QFETCH carry Opening values.
Q_DECLARE_METATYPE(Opening)

class BarItemsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void barItemsShowWhole_data();
    void barItemsShowWhole();

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    // Made anew in each row and reset first in cleanup, so every row starts with a new window.
    std::unique_ptr<PhoneWindow> window_;
};

// Runs once for all rows. The recording audio player and speech engine are installed and the map
// manager started before any screen is built; if start fails, the run stops here. The driver
// stored here is the account every row's screens read.
void BarItemsTest::initTestCase()
{
    // Nothing listens there: every screen's requests fail at once.
    qputenv("OUXUN_API_HOST", "127.0.0.1:9");
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
    MapManager manager;
    QVERIFY(manager.start(QStringLiteral("0123456789abcdefABCDEF0123456789")));
    home_ = std::make_unique<TestHome>();
    RootTest::storeDriver("57");
}

// Order matters. The window goes first so its screens are destroyed, then deferred deletions run
// so none of them survives into the next row. The shared status overlay is dismissed, and
// QTRY_COMPARE keeps the event loop running until every request has ended. Only then is the row's
// clock dropped.
void BarItemsTest::cleanup()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    clock_.reset();
}

void BarItemsTest::cleanupTestCase()
{
    KJIFlySpeekerHelper::resetSharedInstance();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    // A default PhoneScreen puts back the main screen that the rows replaced.
    PhoneScreen::setMain(PhoneScreen());
    home_.reset();
}

// Three sizes, each with the 3 root pages plus every entry of screens() once pushed and once
// presented. With 30 entries that is 3 × (3 + 60) = 189 rows, named for example "wallet pushed at
// 375x667".
void BarItemsTest::barItemsShowWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<int>("screen");  // the root's page, or the index in screens()
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        // Labels for the root page indices 0, 1 and 2 that the rows pass to root->controllers().
        const char *pages[] = {"menu", "hall", "current orders"};
        for (int page = 0; page < 3; ++page)
            QTest::newRow((QByteArray(pages[page]) + " at " + at).constData()) << size << Opening::RootPage << page;
        for (int i = 0; i < screens().size(); ++i) {
            const QByteArray name = screens().at(i).first;
            QTest::newRow((name + " pushed at " + at).constData()) << size << Opening::Pushed << i;
            QTest::newRow((name + " presented at " + at).constData()) << size << Opening::Presented << i;
        }
    }
}

void BarItemsTest::barItemsShowWhole()
{
    QFETCH(QSize, size);
    QFETCH(Opening, opening);
    QFETCH(int, screen);
    // The scale-2.0 screen is set before the window is built, so the window takes the row's size,
    // as checked two lines below.
    PhoneScreen::setMain(PhoneScreen(size, 2.0));
    clock_ = std::make_unique<ScopedManualClock>();
    // Cleared so no run-time state from an earlier row reaches this row's screens.
    UserModelInRun::SharedModel().reset();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    QCOMPARE(window_->size(), size);
    auto *root = new QZRootController;
    window_->setRootViewController(root);
    (**clock_).advance(0.5);

    NavigationController *stack = nullptr;
    if (opening == Opening::RootPage) {
        // The pages lie side by side, so scrolling to page × width brings that page into view;
        // page 2 at 375 wide is x = 750.
        root->scrollView()->setContentOffset(QPointF(screen * size.width(), 0));
        // value() gives null for a missing index and qobject_cast gives null for a controller that
        // is not a NavigationController; QVERIFY(stack) below stops the row in either case.
        stack = qobject_cast<NavigationController *>(root->controllers().value(screen));
    } else if (opening == Opening::Pushed) {
        stack = qobject_cast<NavigationController *>(root->controllers().value(QZRootController::kMenuPage));
        root->scrollView()->setContentOffset(QPointF(0, 0));
        // A pushed screen goes on the menu page's stack, which is scrolled into view first, and
        // its factory is told it is not presented.
        stack->pushViewController(screens().at(screen).second(false), true);
    } else {
        // The presented screen becomes the first screen of a new stack, and presentViewController
        // must accept it.
        stack = new QZBaseNavigationController(screens().at(screen).second(true));
        QVERIFY(root->presentViewController(stack, true));
    }
    QVERIFY(stack);
    // Ten rounds of events, each followed by 0.1 s on the manual clock, give push and present
    // animations one second to finish before anything is measured.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        (**clock_).advance(0.1);
    }

    NavigationBar *bar = stack->navigationBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->width(), size.width());
    NavigationItem *item = bar->item();
    QVERIFY(item);
    QRect left;
    QRect right;
    int shown = 0;
    // Both sides are checked, and a missing item is skipped. Each present item's custom view must
    // be a visible child of the bar and lie wholly inside it. A failure is named by the view's
    // object name.
    for (BarButtonItem *barItem : {item->leftBarButtonItem(), item->rightBarButtonItem()}) {
        if (!barItem)
            continue;
        QWidget *view = barItem->customView();
        QVERIFY(view && view->isVisible() && view->parentWidget() == bar);
        const QRect place = view->geometry();
        QVERIFY2(bar->rect().contains(place), qPrintable(view->objectName()));
        (barItem == item->leftBarButtonItem() ? left : right) = place;
        ++shown;
        // A title item must be at least as wide as its size hint, which covers the whole title and
        // the button's margins, and at least 44 high.
        if (barItem->isTitleItem()) {
            auto *button = qobject_cast<Button *>(view);
            QVERIFY(button);
            // The whole title and the button's own margins.
            QVERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(barItem->title()).arg(button->width()).arg(button->sizeHint().width())));
            QVERIFY(button->height() >= 44);
        } else {
            // The expected size follows the object name: leftBarButton is compared with the left
            // size and any other name with the right size. Every QLabel inside, such as the item's
            // image, must lie within the view.
            const QSize made = view->objectName() == QLatin1String("leftBarButton") ? Look::leftBarButtonSize
                                                                                     : Look::rightBarButtonSize;
            QCOMPARE(view->size(), made);
            for (QLabel *image : view->findChildren<QLabel *>())
                QVERIFY(view->rect().contains(image->geometry()));
        }
    }
    // A visible back button takes the left place, replacing any left item's geometry recorded
    // above.
    Button *back = bar->backButton();
    if (back->isVisible()) {
        QVERIFY(back->width() >= back->sizeHint().width());
        left = back->geometry();
        ++shown;
    }
    QVERIFY2(shown > 0, "the screen shows no bar item");
    // Checked only when both sides exist. QRect::right() is the last pixel column, so a left item
    // ending at x = 43 may sit next to a right item starting at x = 44.
    if (!left.isNull() && !right.isNull())
        QVERIFY(left.right() < right.left());
    // Pushed rows are not saved. Other names look like "baritems-presented-5-414": the opening,
    // the screen or page index, then the width.
    if (opening != Opening::Pushed)
        UiTest::saveScreenshot(window_.get(), QStringLiteral("baritems-%1-%2-%3")
                                                  .arg(opening == Opening::RootPage ? "page" : "presented")
                                                  .arg(screen)
                                                  .arg(size.width()));
}

QTEST_MAIN(BarItemsTest)
#include "tst_baritems.moc"
