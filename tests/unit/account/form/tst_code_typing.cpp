#include "AccountScreenTest.h"
#include "Keyboard.h"
#include "NavigationController.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZBindingBankCardController.h"
#include "QZHighlightButton.h"
#include "QZSetWithdrawalPasswordController.h"
#include "QZUserRegistController.h"
#include "QZUserRegistGetVcodeCell.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "UiTest.h"

#include <QApplication>
#include <QtTest>

// A code is typed as soon as it comes: once sent, "验证码发送成功，请注意查收你的手机短信。" shows for
// about two seconds and the code field has the focus, and every digit the driver types on the
// keyboard meanwhile lands in it; the keyboard stays up and the code is kept after the message goes.
class CodeTypingTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void digitsTypedWhileTheMessageShowsLandInTheCodeField_data();
    void digitsTypedWhileTheMessageShowsLandInTheCodeField();

private:
};

void CodeTypingTest::init()
{
    setUpScreenTest();
    storeDriver(sampleDriver());
}

void CodeTypingTest::cleanup()
{
    tearDownScreenTest();
    PhoneScreen::setMain(PhoneScreen());
}


void CodeTypingTest::digitsTypedWhileTheMessageShowsLandInTheCodeField_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");
    for (const char *screen : {"registration", "withdrawal password", "bank card"})
        for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)})
            QTest::addRow("%s %dx%d", screen, size.width(), size.height()) << QString::fromLatin1(screen) << size;
}

void CodeTypingTest::digitsTypedWhileTheMessageShowsLandInTheCodeField()
{
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    const QString code = QStringLiteral("482913");
    PhoneScreen::setMain(PhoneScreen(size, size.width() >= 414 ? 3 : 2));
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    auto *nav = new QZBaseNavigationController(new MenuStandIn());
    window_->setRootViewController(nav);

    // The first field typed in, the keyboard left up, and the code asked for.
    QPointer<QZAccountTableFormController> form;
    QPointer<QZBindingBankCardController> binding;
    if (screen == QLatin1String("bank card")) {
        binding = new QZBindingBankCardController();
        nav->pushViewController(binding, false);
        settle(0.5);
        QVERIFY(UiTest::typeText(binding->inputBankCardTextField(), QStringLiteral("6222020200112233445")));
    } else {
        if (screen == QLatin1String("registration"))
            form = new QZUserRegistController();
        else
            form = new QZSetWithdrawalPasswordController();
        nav->pushViewController(form, false);
        settle(0.5);
        QVERIFY(UiTest::typeText(UiTest::formField(form->theTableView(), 0), QStringLiteral("13900000000")));
    }
    settle(0.5);
    QVERIFY(Keyboard::shared().isVisible());
    server_->reply = R"({"error":0})";
    if (form) {
        // On the smallest screen the driver brings the code row up under the phone row first.
        form->theTableView()->scrollToRowAtIndexPath(IndexPath(0, 1), TableView::ScrollPosition::None, false);
        QCOMPARE(QApplication::focusWidget(), UiTest::formField(form->theTableView(), 0));
    }
    QWidget *send = binding ? static_cast<QWidget *>(binding->getVcodeButton())
                            : qobject_cast<QZUserRegistGetVcodeCell *>(
                                  form->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1)))
                                  ->getVcodeButton();
    QVERIFY(UiTest::click(send));
    waitForReplies(1);
    settle(0.6);
    auto codeField = [&]() -> TextField * {
        return binding ? binding->inputVcodeTextField() : UiTest::formField(form->theTableView(), 1);
    };

    // The message shows, the code field has the focus and the keyboard is up: the code goes in.
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Success);
    QCOMPARE(StatusOverlay::shared().text(), QStringLiteral("验证码发送成功，请注意查收你的手机短信。"));
    QVERIFY(codeField());
    QCOMPARE(QApplication::focusWidget(), codeField());
    QVERIFY(UiTest::tapKeys(window_.get(), code));
    QCOMPARE(codeField()->text(), code);
    QVERIFY(StatusOverlay::shared().isShowing());
    // The message's box leaves the code in sight.
    const QRect field(codeField()->mapTo(window_.get(), QPoint(0, 0)), codeField()->size());
    QVERIFY(!StatusOverlay::shared().boxRect().isEmpty());
    QVERIFY(!StatusOverlay::shared().boxRect().intersects(field));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("code-typed-during-message-%1-%2x%3")
                                                       .arg(QString(screen).replace(' ', '-'))
                                                       .arg(size.width())
                                                       .arg(size.height()))
                 .isEmpty());

    // The message goes; the keyboard and the code stay.
    settle(2);
    QVERIFY(!StatusOverlay::shared().isShowing());
    QVERIFY(Keyboard::shared().isVisible());
    QCOMPARE(QApplication::focusWidget(), codeField());
    QCOMPARE(codeField()->text(), code);
    if (binding) {
        server_->reply = R"({"error":1,"errormsg":"验证码错误"})";
        QVERIFY(UiTest::click(binding->bindingButton()));
        waitForReplies(2);
        QCOMPARE(server_->requests.last().form.value(QStringLiteral("vcode")), code);
    } else {
        form->dismissKeyboard();
        const QVariantMap stored = screen == QLatin1String("registration")
                                       ? static_cast<QZUserRegistController *>(form.data())->showRegistDataSource()
                                       : static_cast<QZSetWithdrawalPasswordController *>(form.data())
                                             ->showSetWithdrawalPasswordDataSource();
        QCOMPARE(stored.value(QStringLiteral("Vcode")).toString(), code);
    }
}

QTEST_MAIN(CodeTypingTest)
#include "tst_code_typing.moc"
