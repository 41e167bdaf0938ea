/*
 * Checks two things about the account screens' text fields: one-time code fields show what is
 * typed while password fields are masked, and a code the driver sends never shows up in any log
 * line. Each test pushes a freshly made screen onto a navigation controller in a new phone window,
 * then reads fields by placeholder or tag. A message handler installed in init and restored in
 * cleanup copies every log line into a shared list. Debug output is switched on for the duration
 * of each test so that debug lines are captured too.
 */
#include "AccountScreenTest.h"
#include "LoopbackHttpServer.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZBindingBankCardController.h"
#include "QZCertificationNormalController.h"
#include "QZForgotPasswordController.h"
#include "QZHighlightButton.h"
#include "QZModifyPasswordController.h"
#include "QZSetWithdrawalPasswordController.h"
#include "QZUserLoginController.h"
#include "QZUserRegistController.h"
#include "TextField.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QLoggingCategory>
#include <QtTest>
#include <functional>

namespace {
// Static so that the free-function handler can append to it; init clears it before each test.
QStringList &logged()
{
    static QStringList lines;
    return lines;
}

// Keeps the category and the text and ignores the message type. A null category becomes an empty
// prefix. Lines are only stored, never passed on to the previous handler.
void keepMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    logged() << QStringLiteral("%1 %2").arg(QLatin1String(context.category ? context.category : ""), message);
}

// Hidden fields are skipped. Returns nullptr when no visible field carries the tag, and callers
// pass that straight on.
TextField *fieldWithTag(QWidget *root, int tag)
{
    for (TextField *field : root->findChildren<TextField *>())
        if (field->tag() == tag && field->isVisible())
            return field;
    return nullptr;
}
} // namespace

// One-time codes are shown as typed, so that the driver can check six digits before sending them;
// passwords are masked. Neither reaches the log.
class CodeFieldsTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void codesShowPasswordsMask_data();
    void codesShowPasswordsMask();
    void sentCodesStayOutOfTheLog_data();
    void sentCodesStayOutOfTheLog();

private:
    ViewController *push(ViewController *screen);

    // The handler that was in place before init; cleanup puts it back.
    QtMessageHandler previous_ = nullptr;
};

void CodeFieldsTest::init()
{
    setUpScreenTest();
    storeDriver(sampleDriver());
    logged().clear();
    // Enables every debug category, so that debug lines which might hold the code reach
    // keepMessage.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    previous_ = qInstallMessageHandler(keepMessage);
}

void CodeFieldsTest::cleanup()
{
    // Restored before the teardown, so messages from the teardown go to the earlier handler.
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    tearDownScreenTest();
}

ViewController *CodeFieldsTest::push(ViewController *screen)
{
    // Each call replaces any earlier window.
    window_ = std::make_unique<PhoneWindow>();
    // Returns nullptr when the window does not show; callers check the result with QVERIFY.
    if (!UiTest::showWindow(window_.get()))
        return nullptr;
    auto *nav = new QZBaseNavigationController(new MenuStandIn());
    window_->setRootViewController(nav);
    nav->pushViewController(screen, false);
    settle(0.5);
    return screen;
}


void CodeFieldsTest::codesShowPasswordsMask_data()
{
    QTest::addColumn<std::function<ViewController *()>>("make");
    QTest::addColumn<int>("codes");
    QTest::addColumn<int>("passwords");
    // The last two columns are the expected numbers of code fields and password fields;
    // registration, for example, has 1 code field and 2 password fields.
    QTest::newRow("login") << std::function<ViewController *()>([] { return new QZUserLoginController(); }) << 1 << 1;
    QTest::newRow("registration") << std::function<ViewController *()>([] { return new QZUserRegistController(); }) << 1 << 2;
    QTest::newRow("forgotten login password")
        << std::function<ViewController *()>([] { return new QZForgotPasswordController(); }) << 1 << 2;
    QTest::newRow("change login password")
        << std::function<ViewController *()>([] { return new QZModifyPasswordController(); }) << 0 << 3;
    QTest::newRow("real-name certification")
        << std::function<ViewController *()>([] { return new QZCertificationNormalController(); }) << 1 << 0;
    QTest::newRow("bank card") << std::function<ViewController *()>([] { return new QZBindingBankCardController(); }) << 1 << 0;
    QTest::newRow("withdrawal password")
        << std::function<ViewController *()>([] { return new QZSetWithdrawalPasswordController(); }) << 1 << 2;
}

void CodeFieldsTest::codesShowPasswordsMask()
{
    QFETCH(std::function<ViewController *()>, make);
    QFETCH(int, codes);
    QFETCH(int, passwords);
    ViewController *screen = push(make());
    QVERIFY(screen);
    int codeFields = 0;
    int passwordFields = 0;
    for (TextField *field : screen->findChildren<TextField *>()) {
        // Fields hidden within the screen are skipped, except those whose object name contains
        // Vcode, so a code field that is not yet visible still counts.
        if (!field->isVisibleTo(screen) && !field->objectName().contains(QLatin1String("Vcode")))
            continue;
        const QString placeholder = field->placeholderText();
        // Tested first, so a placeholder containing both words counts as a code field and must be
        // unmasked.
        if (placeholder.contains(QStringLiteral("验证码"))) {
            ++codeFields;
            QVERIFY2(!field->isSecureTextEntry(), qPrintable(placeholder));
        } else if (placeholder.endsWith(QStringLiteral("密码"))) {
            ++passwordFields;
            QVERIFY2(field->isSecureTextEntry(), qPrintable(placeholder));
        }
    }
    QCOMPARE(codeFields, codes);
    QCOMPARE(passwordFields, passwords);
}

void CodeFieldsTest::sentCodesStayOutOfTheLog_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("withdrawal password") << "withdrawal password";
    QTest::newRow("bank card") << "bank card";
}

void CodeFieldsTest::sentCodesStayOutOfTheLog()
{
    QFETCH(QString, screen);
    // Each captured log line is searched for these six digits.
    const QString code = QStringLiteral("482913");
    QWidget *submit = nullptr;
    if (screen == QLatin1String("bank card")) {
        auto *binding = new QZBindingBankCardController();
        QVERIFY(push(binding));
        QVERIFY(UiTest::typeText(binding->inputBankCardTextField(), QStringLiteral("6222020200112233445")));
        QVERIFY(UiTest::typeText(binding->inputVcodeTextField(), code));
        QCOMPARE(binding->inputVcodeTextField()->displayText(), code);
        submit = binding->bindingButton();
    } else {
        auto *password = new QZSetWithdrawalPasswordController();
        QVERIFY(push(password));
        const QStringList texts{QStringLiteral("13800000000"), code, QStringLiteral("8888"), QStringLiteral("8888")};
        // Rows 0 to 3 carry tags 10 to 13. Each row is scrolled into view first so that
        // fieldWithTag can find its field visible.
        for (int row = 0; row < texts.size(); ++row) {
            password->theTableView()->scrollToRowAtIndexPath(IndexPath(0, row), TableView::ScrollPosition::None, false);
            QVERIFY(UiTest::typeText(fieldWithTag(password, row + 10), texts.at(row)));
            settle(0.3);
        }
        // Tag 11 is row 1, the code row, and it displays the digits unmasked.
        QCOMPARE(fieldWithTag(password, 11)->displayText(), code);
        password->dismissKeyboard();
        settle(0.5);
        submit = password->submitButton();
    }
    QVERIFY(UiTest::click(submit));
    waitForReplies(1);
    settle(1);
    // Proves the code really went out under vcode, so that its absence from the log has meaning.
    QCOMPARE(server_->requests.last().form.value(QStringLiteral("vcode")), code);
    for (const QString &line : std::as_const(logged()))
        QVERIFY2(!line.contains(code), qPrintable(line));
}

QTEST_MAIN(CodeFieldsTest)
#include "tst_code_fields.moc"
