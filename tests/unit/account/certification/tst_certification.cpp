/*
 * Drives the real-name certification screen in a shown PhoneWindow against the scripted loopback
 * server, moving the manual clock to drive anything timed. Each screen test presents the
 * certification in a navigation controller over an empty root. It fills rows 0 to 3 (name, ID
 * card, bank card, code) by typing and ending each edit. It then checks the request the server
 * recorded, the overlay's message and what the screen shows. The data-driven tests call the
 * controllers' static rules directly: when submitting is enabled, the text an edit inserted, and
 * the ID-card mask.
 */
#include "AccountScreenTest.h"
#include "Button.h"
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZCertificationController.h"
#include "QZCertificationNormalController.h"
#include "QZCertificationNormalGetCodeCell.h"
#include "QZCertificationSubmitController.h"
#include "QZCertificationWarmPromptView.h"
#include "QZHighlightButton.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace {
// An empty screen to present the certification over; presentCertification makes it the window's
// root.
class ScreenUnderRoot : public ViewController {};

// 18 characters ending in a lowercase x, which the mask keeps: 110**********123x.
const QString kIdCard = QStringLiteral("11010119900307123x");
// 19 digits, which the checks accept; 17 digits, or blanks between groups, are refused.
const QString kBankCard = QStringLiteral("6222020200112233445");
} // namespace

// Real-name certification: when the submit button may be used, the checks in their order with the
// notice for a bad ID-card number, the SMS code and its countdown, "Tc/Certification" and what the
// screen shows for a success, a rejection and a reply nobody can read.
class CertificationTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void submitEnabling_data();
    void submitEnabling();
    void replacements_data();
    void replacements();
    void clearButtonDisablesSubmit();
    void tappingTheNextFieldKeepsTheTyping();
    void checks_data();
    void checks();
    void badIdCardNoticeLeadsBackToTheField();
    void codeCountdown();
    void sendCodeUnreadableIsAFailure();
    void successShowsTheMaskedIdCard();
    void rejectionReturnsToTheFilledForm();
    void unreadableReplyIsNoSuccess_data();
    void unreadableReplyIsNoSuccess();
    void maskedIdCardNumber_data();
    void maskedIdCardNumber();

private:
    void presentCertification();
    QZCertificationNormalController *form() const { return screen_->normalController(); }
    // Both go through screen_, so they only work while the certification is presented. field
    // returns null until the row's cell exists, which presentCertification waits for.
    TextField *field(int row) { return form()->fieldAtRow(row); }
    // Types the text into the row's field and ends editing there, as a driver moving on would.
    void enter(int row, const QString &text);
    void fillForm(const QString &name, const QString &idCard, const QString &bankCard, const QString &code);
    void submit();

    // QPointer fields turn null when their controller is deleted; the success test relies on this
    // to see that the screen is gone.
    QPointer<ViewController> root_;
    QPointer<QZCertificationController> screen_;
};

void CertificationTest::init()
{
    setUpScreenTest();
    // Every test starts with the sample driver stored; its id and mobile are what the requests
    // carry.
    storeDriver(sampleDriver());
}

void CertificationTest::cleanup() { tearDownScreenTest(); }

void CertificationTest::presentCertification()
{
    // The window is shown and active before anything is presented, so taps and the text fields'
    // focus work. The screen must already have appeared when presentViewController returns,
    // without the clock moving.
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    root_ = new ScreenUnderRoot();
    window_->setRootViewController(root_);
    screen_ = new QZCertificationController();
    QVERIFY(root_->presentViewController(new QZBaseNavigationController(screen_), false));
    QVERIFY(screen_->isAppeared());
    QTRY_VERIFY(field(0));
}

void CertificationTest::enter(int row, const QString &text)
{
    TextField *input = field(row);
    QVERIFY(input);
    QVERIFY(UiTest::typeText(input, text));
    // The edit is ended and 0.5 s passes on the clock before the next row is touched.
    form()->dismissKeyboard();
    clock().advance(0.5);
}

void CertificationTest::fillForm(const QString &name, const QString &idCard, const QString &bankCard,
                                 const QString &code)
{
    const QStringList values{name, idCard, bankCard, code};
    // Empty values are skipped, so a row left empty is never focused and keeps its text.
    for (int row = 0; row < values.size(); ++row)
        if (!values[row].isEmpty())
            enter(row, values[row]);
}

void CertificationTest::submit()
{
    // The button takes no touches while disabled: the tests that check what an incomplete form does
    // call the action itself.
    form()->clickSubmitButton();
}

void CertificationTest::submitEnabling_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("enabled");
    // Tag 12 is the bank-card field (row 2 plus 10). The three other fields are filled and the
    // stored bank card is empty, so only the text before the edit and the replacement decide.
    const QVariantMap three{{"realName", "王芳"}, {"ID_card", kIdCard}, {"VCode", "1234"}, {"bank_card", ""}};
    QTest::newRow("first digit of the card") << three << 12 << "" << "6" << true;
    QTest::newRow("deleting the only digit") << three << 12 << "6" << "" << false;
    QTest::newRow("deleting one of two digits") << three << 12 << "62" << "" << true;
    // The text before the edit decides a deletion: all of a longer text deleted at once still counts.
    QTest::newRow("a long text deleted at once") << three << 12 << kBankCard << "" << true;
    QTest::newRow("a second field empty") << QVariantMap{{"realName", "王芳"}, {"ID_card", ""}, {"VCode", "1234"},
                                                        {"bank_card", ""}}
                                          << 12 << "" << "6" << false;
    // The literal text "(null)" in a stored field counts as empty, so the form is still
    // incomplete.
    QTest::newRow("(null) counts as empty") << QVariantMap{{"realName", "(null)"}, {"ID_card", kIdCard},
                                                           {"VCode", "1234"}, {"bank_card", ""}}
                                            << 12 << "" << "6" << false;
    QTest::newRow("the changed field's stored value does not count")
        << QVariantMap{{"realName", "王芳"}, {"ID_card", kIdCard}, {"VCode", "1234"}, {"bank_card", kBankCard}}
        << 12 << "6" << "" << false;
    // Tag 20 names no row of this form, so it never enables submitting, even with nothing stored.
    QTest::newRow("another form field") << QVariantMap{} << 20 << "" << "x" << false;
}

void CertificationTest::submitEnabling()
{
    QFETCH(QVariantMap, stored);
    QFETCH(int, tag);
    QFETCH(QString, current);
    QFETCH(QString, replacement);
    QFETCH(bool, enabled);
    // For "deleting one of two digits", the current text "62" with an empty replacement leaves a
    // digit behind, so with the three other fields filled the expected result is true.
    QCOMPARE(QZCertificationNormalController::canSubmit(stored, tag, current, replacement), enabled);
}

void CertificationTest::replacements_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("replacement");
    // The replacement is what the edit inserted, found by comparing the texts before and after it:
    // "6222" to "62522" inserted "5". A pure deletion, or no change, gives an empty string, and a
    // complete replacement gives the whole new text.
    QTest::newRow("typed at the end") << "62" << "622" << "2";
    QTest::newRow("a repeated character") << "66" << "666" << "6";
    QTest::newRow("typed in the middle") << "6222" << "62522" << "5";
    QTest::newRow("one deleted") << "622" << "62" << "";
    QTest::newRow("all deleted") << "6222" << "" << "";
    QTest::newRow("all replaced") << "王芳" << "李" << "李";
    QTest::newRow("nothing changed") << "62" << "62" << "";
}

void CertificationTest::replacements()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QTEST(QZCertificationNormalController::replacementOf(before, after), "replacement");
}

void CertificationTest::clearButtonDisablesSubmit()
{
    presentCertification();
    fillForm("王芳", kIdCard, QString(), "1234");
    QVERIFY(!form()->isCanClickSubmitButton());
    QVERIFY(!form()->submitButton()->isEnabled());
    // Typing the first digit of the card enables it at once.
    QVERIFY(UiTest::typeText(field(2), "6"));
    QVERIFY(form()->isCanClickSubmitButton());
    QVERIFY(form()->submitButton()->isEnabled());
    // Deleting that only digit disables it.
    QTest::keyClick(field(2), Qt::Key_Backspace);
    QVERIFY(!form()->submitButton()->isEnabled());
    // The card number is restored by a commit, so the next step starts from a full number.
    UiTest::commitText(kBankCard);
    QVERIFY(form()->submitButton()->isEnabled());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-certification-form").isEmpty());
    // The whole number selected and deleted: the text before the edit had two characters or more.
    field(2)->selectAll();
    QTest::keyClick(field(2), Qt::Key_Backspace);
    QCOMPARE(field(2)->text(), "");
    QVERIFY(form()->submitButton()->isEnabled());
    UiTest::commitText(kBankCard);
    // The field's clear button disables it too.
    auto *clear = field(2)->findChild<QToolButton *>();
    QVERIFY(clear);
    // Tapped through the window like a finger; the clear button is a child of the field.
    QVERIFY(UiTest::click(clear));
    QCOMPARE(field(2)->text(), "");
    QVERIFY(!form()->submitButton()->isEnabled());
    QVERIFY(!form()->isCanClickSubmitButton());
}

void CertificationTest::tappingTheNextFieldKeepsTheTyping()
{
    // Ending an edit redraws only its own row: the field tapped next keeps the focus it was given.
    presentCertification();
    const QStringList texts{"王芳", kIdCard, kBankCard, "1234"};
    QVERIFY(UiTest::typeText(field(0), texts[0]));
    for (int row : {1, 2, 3}) {
        // Each tap moves the focus straight from the previous field with no dismissKeyboard in
        // between, so the previous row's edit ends while this field is being focused.
        QVERIFY(UiTest::click(field(row)));
        QCOMPARE(QApplication::focusWidget(), field(row));
        UiTest::commitText(texts[row]);
    }
    form()->dismissKeyboard();
    // The form's input map is keyed by field name; matching it shows that each commit landed in
    // its own row.
    QCOMPARE(form()->showInputInfoSource(), (QVariantMap{{"realName", texts[0]}, {"ID_card", texts[1]},
                                                         {"bank_card", texts[2]}, {"VCode", texts[3]}}));
    QVERIFY(form()->submitButton()->isEnabled());
}

void CertificationTest::checks_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("notice");
    // Rows follow the order of the checks. The name comes first. An ID card of 16 or 17
    // characters, or none, raises the notice view instead of an overlay message. Then comes the
    // bank card, then the code. The "no code" row gets past the earlier checks with a 15-character
    // ID and a 16-digit card.
    QTest::newRow("no name") << QStringList{"", kIdCard, kBankCard, "1234"} << "请输入您的真实姓名" << false;
    QTest::newRow("16-digit ID") << QStringList{"王芳", "1101011990030712", kBankCard, "1234"} << "" << true;
    QTest::newRow("17-digit ID") << QStringList{"王芳", "11010119900307123", kBankCard, "1234"} << "" << true;
    QTest::newRow("no ID") << QStringList{"王芳", "", kBankCard, "1234"} << "" << true;
    QTest::newRow("17-digit card") << QStringList{"王芳", kIdCard, "62220202001122334", "1234"}
                                   << "请输入正确的银行卡号" << false;
    QTest::newRow("card with blanks") << QStringList{"王芳", kIdCard, "6222 0202 0011 2233", "1234"}
                                      << "请输入正确的银行卡号" << false;
    QTest::newRow("no code") << QStringList{"王芳", "110101900307123", "6222020200112233", ""} << "请输入验证码"
                             << false;
}

void CertificationTest::checks()
{
    QFETCH(QStringList, values);
    QFETCH(QString, error);
    QFETCH(bool, notice);
    presentCertification();
    fillForm(values[0], values[1], values[2], values[3]);
    submit();
    // 0.6 s passes the messages' half-second delay before the overlay text is read.
    clock().advance(0.6);
    auto *prompt = window_->findChild<QZCertificationWarmPromptView *>();
    QCOMPARE(prompt != nullptr, notice);
    if (!error.isEmpty())
        QCOMPARE(StatusOverlay::shared().text(), error);
    // One more event pass before checking the server, so a request a rejected form had started
    // would already have been recorded.
    QCoreApplication::processEvents();
    QVERIFY(server_->requests.isEmpty());
    QCOMPARE(RequestClass::pendingRequests(), 0);
}

void CertificationTest::badIdCardNoticeLeadsBackToTheField()
{
    presentCertification();
    fillForm("王芳", "1101011990030712", kBankCard, "1234");
    submit();
    clock().advance(0.5);
    auto *prompt = window_->findChild<QZCertificationWarmPromptView *>();
    QVERIFY(prompt);
    // 92 % of the window's width, rounded: a window 375 wide gives 345.
    QCOMPARE(prompt->width(), qRound(0.92 * window_->width()));
    QCOMPARE(prompt->height(), 140);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-certification-notice").isEmpty());
    QVERIFY(UiTest::click(prompt->confirmButton()));
    clock().advance(1);
    // Pending deferred deletes are flushed, so a notice whose deletion was deferred is gone before
    // the check.
    UiTest::processDeferredDeletes();
    QVERIFY(!window_->findChild<QZCertificationWarmPromptView *>());
    // The cursor is in the ID-card field, whose text is kept for correcting.
    QVERIFY(field(1)->hasFocus());
    QCOMPARE(field(1)->text(), "1101011990030712");
    QVERIFY(!form()->isReInputID_cardNumber());
}

void CertificationTest::codeCountdown()
{
    presentCertification();
    server_->reply = R"({"error":0,"errormsg":""})";
    // Row 3 of section 0 is the code row; its cell carries the get-code button.
    auto *cell = qobject_cast<QZCertificationNormalGetCodeCell *>(
        form()->theTableView()->cellForRowAtIndexPath(IndexPath(0, 3)));
    QVERIFY(cell);
    QCOMPARE(cell->getVCodeButton()->titleForState(Button::Normal), "获取验证码");
    QVERIFY(UiTest::click(cell->getVCodeButton()));
    QCOMPARE(StatusOverlay::shared().text(), "正在获取，请稍候...");
    waitForReplies(1);
    // To the stored driver's mobile.
    verifyLastRequest("Yc/sendMsg", {{"mobile", "13800000000"}}, {"13800000000"});
    QCOMPARE(message(), "验证码发送成功，请注意查收你的手机短信。");
    QVERIFY(field(3)->hasFocus());
    // Countdown trace: message() has already moved the clock 0.6 s, so at 1.1 s the title reads
    // 59s. At 59.1 s it reads 1s. At 60.1 s the first title is back, the button is enabled again
    // and time() has returned to 60.
    clock().advance(0.5);
    QCOMPARE(cell->getVCodeButton()->titleForState(Button::Normal), "重新发送(59s)");
    QVERIFY(!cell->getVCodeButton()->isEnabled());
    QVERIFY(form()->isBeingSentVcode());
    clock().advance(58);
    QCOMPARE(cell->getVCodeButton()->titleForState(Button::Normal), "重新发送(1s)");
    clock().advance(1);
    QCOMPARE(cell->getVCodeButton()->titleForState(Button::Normal), "获取验证码");
    QVERIFY(cell->getVCodeButton()->isEnabled());
    QCOMPARE(form()->time(), 60);
}

void CertificationTest::sendCodeUnreadableIsAFailure()
{
    presentCertification();
    // A reply that is not JSON counts as a failed send: the overlay is in error mode, and 2 s
    // later the button is usable again instead of counting down.
    server_->reply = "<html>500</html>";
    auto *cell = qobject_cast<QZCertificationNormalGetCodeCell *>(
        form()->theTableView()->cellForRowAtIndexPath(IndexPath(0, 3)));
    QVERIFY(UiTest::click(cell->getVCodeButton()));
    waitForReplies(1);
    QCOMPARE(message(), "验证码发送失败！");
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
    clock().advance(2);
    QVERIFY(!form()->isBeingSentVcode());
    QVERIFY(cell->getVCodeButton()->isEnabled());
}

void CertificationTest::successShowsTheMaskedIdCard()
{
    presentCertification();
    // Before submitting, the screen shows the ID-card image and its prompt. After a success both
    // change, and the result view takes the form's place.
    QCOMPARE(screen_->title(), "实名认证");
    QCOMPARE(screen_->statusImageName(), "certification_IDcard");
    QCOMPARE(screen_->warmPromptLabel()->text(), "请您提交身份证信息");
    fillForm("王芳", kIdCard, kBankCard, "5678");
    QVERIFY(form()->submitButton()->isEnabled());
    server_->reply = R"({"error":0,"errormsg":""})";
    QVERIFY(UiTest::click(form()->submitButton()));
    QCOMPARE(StatusOverlay::shared().text(), "正在提交，请稍候...");
    waitForReplies(1);
    // The name is sent but left out of the signed values. Those are the id, the ID card, the code
    // and the bank card, in that order.
    verifyLastRequest("Tc/Certification",
                      {{"id", "27"}, {"card", kIdCard}, {"vcode", "5678"}, {"name", "王芳"}, {"cardID", kBankCard}},
                      {"27", kIdCard, "5678", kBankCard});
    QCOMPARE(message(), "认证成功，车费将会直接转到这张银行卡哦");
    QCOMPARE(screen_->statusImageName(), "certification_success");
    QCOMPARE(screen_->warmPromptLabel()->text(), "您的实名认证已成功");
    // The prompt's text colour is read from its palette: this green for a success, red (227,69,69)
    // for a rejection.
    QCOMPARE(screen_->warmPromptLabel()->palette().color(QPalette::WindowText), QColor(32, 141, 47));
    QZCertificationSubmitController *result = screen_->submitController();
    QVERIFY(result->isVisible());
    QVERIFY(!form()->isVisible());
    QCOMPARE(result->realNameLabel()->text(), "王芳");
    QCOMPARE(result->ID_cardNumberLabel()->text(), "110**********123x");
    QCOMPARE(result->submitButton()->titleForState(Button::Normal), "我知道了");
    clock().advance(2);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-certification-success").isEmpty());
    // Its button ends the certification.
    QVERIFY(UiTest::click(result->submitButton()));
    clock().advance(1);
    UiTest::processDeferredDeletes();
    // A null screen_ shows that the certification controller was deleted, and the root has nothing
    // presented any more.
    QVERIFY(!screen_);
    QVERIFY(!root_->presentedViewController());
}

void CertificationTest::rejectionReturnsToTheFilledForm()
{
    presentCertification();
    fillForm("王芳", kIdCard, kBankCard, "5678");
    // Error 2 with a message: the server's errormsg is what the overlay shows.
    server_->reply = R"({"error":2,"errormsg":"姓名与身份证号不符"})";
    QVERIFY(UiTest::click(form()->submitButton()));
    waitForReplies(1);
    QCOMPARE(message(), "姓名与身份证号不符");
    QCOMPARE(screen_->statusImageName(), "certification_failure");
    QCOMPARE(screen_->warmPromptLabel()->text(), "您提交的姓名后身份证号有误\n请再次填写后重新提交");
    QCOMPARE(screen_->warmPromptLabel()->palette().color(QPalette::WindowText), QColor(227, 69, 69));
    QZCertificationSubmitController *result = screen_->submitController();
    QVERIFY(result->isVisible());
    QCOMPARE(result->submitButton()->titleForState(Button::Normal), "重新提交");
    clock().advance(2);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-certification-failure").isEmpty());
    // The result's button, titled for another submission here, brings the form back with all four
    // fields as they were, and the screen still appeared.
    QVERIFY(UiTest::click(result->submitButton()));
    clock().advance(0.5);
    QVERIFY(form()->isVisible());
    QVERIFY(!result->isVisible());
    QCOMPARE(screen_->statusImageName(), "certification_IDcard");
    QCOMPARE(screen_->warmPromptLabel()->text(), "请您提交身份证信息");
    QCOMPARE(field(0)->text(), "王芳");
    QCOMPARE(field(1)->text(), kIdCard);
    QCOMPARE(field(2)->text(), kBankCard);
    QCOMPARE(field(3)->text(), "5678");
    QVERIFY(screen_->isAppeared());
}

void CertificationTest::unreadableReplyIsNoSuccess_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("an error page") << QByteArray("<html>502 Bad Gateway</html>");
    // An error page, an empty body and JSON that is not an object all count as unreadable.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a JSON array") << QByteArray("[0]");
}

void CertificationTest::unreadableReplyIsNoSuccess()
{
    QFETCH(QByteArray, reply);
    presentCertification();
    fillForm("王芳", kIdCard, kBankCard, "5678");
    QStringList shown;
    // Every text the overlay takes is recorded, so a success message shown even briefly before the
    // failure would be caught.
    connect(&StatusOverlay::shared(), &StatusOverlay::changed, this, [&shown] {
        shown << StatusOverlay::shared().text();
    });
    server_->reply = reply;
    QVERIFY(UiTest::click(form()->submitButton()));
    waitForReplies(1);
    QCOMPARE(message(), "认证失败，请稍后重试");
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
    clock().advance(2);
    QVERIFY(!shown.contains("认证成功，车费将会直接转到这张银行卡哦"));
    // Still the filled form, for another try.
    QVERIFY(form()->isVisible());
    QCOMPARE(screen_->statusImageName(), "certification_IDcard");
    QCOMPARE(field(2)->text(), kBankCard);
    // The connection's lambda holds a reference to the local list, so the connection is cut before
    // the list goes out of scope.
    disconnect(&StatusOverlay::shared(), nullptr, this, nullptr);
}

void CertificationTest::maskedIdCardNumber_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("masked");
    // The mask keeps the first three and the last four characters with ten asterisks between them,
    // for 18 and 15 characters alike.
    QTest::newRow("18 characters") << "11010119900307123X" << "110**********123X";
    QTest::newRow("15 characters") << "110101900307123" << "110**********7123";
}

void CertificationTest::maskedIdCardNumber()
{
    QFETCH(QString, id);
    QFETCH(QString, masked);
    QCOMPARE(QZCertificationSubmitController::maskedIdCardNumber(id), masked);
}

QTEST_MAIN(CertificationTest)
#include "tst_certification.moc"
