#include "AccountScreenTest.h"
#include "Button.h"
#include "QZHighlightButton.h"
#include "Keyboard.h"
#include "NavigationController.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZAccountFormController.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZPersonalInformationController.h"
#include "QZSetWithdrawalPasswordController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "QZUserRegistController.h"
#include "QZUserRegistGetVcodeCell.h"
#include "QZUserRegistNormalCell.h"
#include "QZUserRegistSelectedPlatenumberCell.h"
#include "QZWithdrawalAlipayController.h"
#include "QZWithdrawalController.h"
#include "QZWithdrawalHasBankCardController.h"
#include "ScrollView.h"
#include "EnterMoneyViewController.h"
#include "QZBindingBankCardController.h"
#include "QZCertificationNormalController.h"
#include "QZForgotPasswordController.h"
#include "QZModifyPasswordController.h"
#include "QZSetLoginPasswordController.h"
#include "UserSuggestionViewController.h"
#include <QPlainTextEdit>
#include <functional>
#include "TextField.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

namespace {

// A window rect of a widget.
QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}
} // namespace

// The forms on the smallest screen (320 x 480): with the keyboard up every field can be brought
// above the submit bar and tapped, rows keep their own cells and content however often the keyboard
// comes and goes, and the withdrawal forms scroll to their end; on every screen size each form shows
// the field being typed in above the keyboard.
class SmallScreenFormsTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyFieldCanBeTappedAboveTheBar_data();
    void everyFieldCanBeTappedAboveTheBar();
    void registrationRowsKeepTheirCells();
    void everyFormShowsItsLastFieldWhileTyping_data();
    void everyFormShowsItsLastFieldWhileTyping();
    void withdrawalFormsScrollToTheirHelpLink_data();
    void withdrawalFormsScrollToTheirHelpLink();

private:
    QZAccountTableFormController *open(const QString &screen);
    TextField *fieldAt(int row) const;
    void settle(double seconds);

    QPointer<QZBaseNavigationController> nav_;
    QPointer<QZAccountTableFormController> form_;
};

void SmallScreenFormsTest::init()
{
    setUpScreenTest();
    PhoneScreen::setMain(PhoneScreen(QSize(320, 480), 2));
}

void SmallScreenFormsTest::cleanup()
{
    tearDownScreenTest();
    PhoneScreen::setMain(PhoneScreen());
}

QZAccountTableFormController *SmallScreenFormsTest::open(const QString &screen)
{
    storeDriver(sampleDriver());
    window_ = std::make_unique<PhoneWindow>();
    if (!UiTest::showWindow(window_.get()))
        return nullptr;
    nav_ = new QZBaseNavigationController(new MenuStandIn());
    window_->setRootViewController(nav_);
    if (screen == QLatin1String("withdrawal password"))
        form_ = new QZSetWithdrawalPasswordController();
    else if (screen == QLatin1String("personal information"))
        form_ = new QZPersonalInformationController();
    else
        form_ = new QZUserRegistController();
    nav_->pushViewController(form_, false);
    settle(0.5);
    return form_;
}

TextField *SmallScreenFormsTest::fieldAt(int row) const
{
    return UiTest::formField(form_->theTableView(), row);
}

void SmallScreenFormsTest::settle(double seconds)
{
    // Frames of the animations, with the event loop turning in between as on the phone.
    for (double waited = 0; waited < seconds; waited += 1.0 / 60) {
        QCoreApplication::processEvents();
        clock().advance(1.0 / 60);
    }
    QCoreApplication::processEvents();
}

void SmallScreenFormsTest::everyFieldCanBeTappedAboveTheBar_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("row");
    QTest::newRow("withdrawal password: phone") << "withdrawal password" << 0;
    QTest::newRow("withdrawal password: code") << "withdrawal password" << 1;
    QTest::newRow("withdrawal password: password") << "withdrawal password" << 2;
    QTest::newRow("withdrawal password: repetition") << "withdrawal password" << 3;
    QTest::newRow("personal information: name") << "personal information" << 0;
    QTest::newRow("personal information: plate") << "personal information" << 1;
    QTest::newRow("personal information: company code") << "personal information" << 3;
}

void SmallScreenFormsTest::everyFieldCanBeTappedAboveTheBar()
{
    QFETCH(QString, screen);
    QFETCH(int, row);
    QVERIFY(open(screen));
    // The keyboard comes up for the first field.
    QVERIFY(UiTest::click(fieldAt(0)));
    settle(0.5);
    QVERIFY(Keyboard::shared().isVisible());

    // The driver scrolls the form until the row shows, and taps its field.
    form_->theTableView()->scrollToRowAtIndexPath(IndexPath(0, row), TableView::ScrollPosition::None, false);
    settle(0.1);
    TextField *field = fieldAt(row);
    QVERIFY(field);
    QVERIFY2(UiTest::click(field), "something lies over the field");
    settle(0.5);
    QVERIFY(field->hasFocus());
    QVERIFY(Keyboard::shared().isVisible());

    // Typing, it sees the field whole above the bar, and the bar on the keyboard.
    const QRect bar = inWindow(form_->bottomSubmitBackgroundView());
    const QRect shown = inWindow(field).intersected(inWindow(form_->theTableView()));
    QCOMPARE(shown.size(), field->size());
    QVERIFY2(shown.bottom() < bar.top(), qPrintable(QString("field ends at %1, bar starts at %2").arg(shown.bottom()).arg(bar.top())));
    QCOMPARE(bar.bottom() + 1, int(Keyboard::shared().frame().top()));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("small-%1-row-%2").arg(screen).arg(row)).isEmpty());
}

void SmallScreenFormsTest::registrationRowsKeepTheirCells()
{
    QVERIFY(open(QStringLiteral("registration")));
    auto *form = static_cast<QZAccountFormController *>(form_.data());
    TableView *table = form_->theTableView();
    // A driver's hurried typing: each step comes while the keyboard of the one before still moves.
    auto tapRow = [&](int row) {
        table->scrollToRowAtIndexPath(IndexPath(0, row), TableView::ScrollPosition::None, false);
        settle(0.05);
        if (TextField *field = fieldAt(row))
            UiTest::click(field);
        settle(0.1);
    };
    for (int round = 0; round < 3; ++round) {
        tapRow(0);
        if (round == 0)
            UiTest::commitText(QStringLiteral("13700000001"));
        form->dismissKeyboard();
        settle(0.1);
        tapRow(4);
        tapRow(8);
        // The code goes out; its reply puts the focus in the code row while the keyboard is still
        // on its way down.
        table->scrollToRowAtIndexPath(IndexPath(0, 1), TableView::ScrollPosition::None, false);
        settle(0.05);
        auto *code = qobject_cast<QZUserRegistGetVcodeCell *>(table->cellForRowAtIndexPath(IndexPath(0, 1)));
        QVERIFY(code);
        QVERIFY(UiTest::click(code->getVcodeButton()));
        QTRY_COMPARE(server_->requests.size(), round + 1);
        settle(0.1);
        form->dismissKeyboard();
        settle(0.1);
        tapRow(6);
        form->dismissKeyboard();
        settle(1);
        // The resend countdown runs out before the next round.
        clock().advance(61);
        settle(0.1);
    }
    // And the last field tapped while the keyboard is still going down from the one before.
    tapRow(8);
    form->dismissKeyboard();
    settle(0.1);
    tapRow(4);
    settle(1);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("small-registration-after")).isEmpty());

    // The field being typed in shows whole above the bar; every row in view lies where its row is,
    // in its own cell.
    auto *focused = qobject_cast<TextField *>(QApplication::focusWidget());
    QVERIFY(focused && focused == fieldAt(4));
    QCOMPARE(inWindow(focused).intersected(inWindow(table)).size(), focused->size());
    QVERIFY(inWindow(focused).bottom() < inWindow(form->bottomSubmitBackgroundView()).top());
    const QPoint contentAt = -table->contentOffset().toPoint();
    QCOMPARE(table->contentView()->pos(), contentAt);
    const QRect viewport(-contentAt, table->size());
    QSet<int> rowsInView;
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        const QRectF rect = table->rectForRowAtIndexPath(IndexPath(0, row));
        const QRect place(0, qRound(rect.top()), table->width(), qRound(rect.bottom()) - qRound(rect.top()));
        if (place.height() == 0 || !viewport.intersects(place))
            continue;
        rowsInView.insert(row);
        TableViewCell *cell = table->cellForRowAtIndexPath(IndexPath(0, row));
        QVERIFY2(cell && cell->isVisible(), qPrintable(QString("row %1 has no cell").arg(row)));
        QCOMPARE(cell->geometry(), place);
    }
    for (TableViewCell *cell : table->contentView()->findChildren<TableViewCell *>()) {
        if (cell->isVisible() && cell->height() > 0) {
            const IndexPath at = table->indexPathForCell(cell);
            QVERIFY2(at.isValid() && rowsInView.contains(at.row), qPrintable(cell->objectName()));
        }
    }
    // ... and shows its own content: the name row its placeholder, the company box its whole title.
    form->dismissKeyboard();
    settle(1);
    table->setContentOffset(QPointF(0, table->maximumContentOffset().y()));
    settle(0.1);
    auto *name = qobject_cast<QZUserRegistNormalCell *>(table->cellForRowAtIndexPath(IndexPath(0, 4)));
    QVERIFY(name);
    QCOMPARE(name->inputContentTextField()->placeholderText(), QStringLiteral("姓名"));
    auto *company = qobject_cast<QZUserRegistSelectedPlatenumberCell *>(table->cellForRowAtIndexPath(IndexPath(0, 8)));
    QVERIFY(company);
    QCOMPARE(company->titleLabel()->text(), QStringLiteral("公司代码"));
    QVERIFY(company->titleLabel()->width() >= company->titleLabel()->fontMetrics().horizontalAdvance(QStringLiteral("公司代码")));
    auto *plate = qobject_cast<QZUserRegistSelectedPlatenumberCell *>(table->cellForRowAtIndexPath(IndexPath(0, 6)));
    QVERIFY(plate);
    QCOMPARE(plate->inputContentTextField()->placeholderText(), QStringLiteral("车牌号"));
    QVERIFY(plate->geometry().bottom() < company->geometry().top());
}

void SmallScreenFormsTest::withdrawalFormsScrollToTheirHelpLink_data()
{
    QTest::addColumn<bool>("alipay");
    QTest::addColumn<int>("leastHeight");
    QTest::newRow("bank card") << false << 412;
    QTest::newRow("Alipay") << true << 362;
}

void SmallScreenFormsTest::withdrawalFormsScrollToTheirHelpLink()
{
    QFETCH(bool, alipay);
    QFETCH(int, leastHeight);
    storeDriver(sampleDriver());
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    nav_ = new QZBaseNavigationController(new MenuStandIn());
    window_->setRootViewController(nav_);
    auto *withdrawal = new QZWithdrawalController();
    withdrawal->setBank_card(QStringLiteral("6222020200112233445"));
    withdrawal->setCanBeWithdrawalMoney(QStringLiteral("100.00"));
    nav_->pushViewController(withdrawal, false);
    settle(0.5);
    if (alipay)
        withdrawal->initShowView();
    settle(0.5);
    QZWithdrawalFormController *form = alipay ? static_cast<QZWithdrawalFormController *>(withdrawal->alipayController())
                                              : withdrawal->hasBankCardController();
    QCOMPARE(withdrawal->shownChild(), form);
    QVERIFY(form->theScrollViewContentSizeHeight() >= leastHeight);
    QVERIFY(form->theScrollViewContentSizeHeight() >= form->height());

    // The driver drags the form up as far as it goes: the help link shows whole and takes a tap.
    ScrollView *scroll = form->theScrollView();
    const QPoint middle = scroll->mapTo(window_.get(), scroll->rect().center());
    UiTest::drag(window_.get(), middle, middle - QPoint(0, 200));
    settle(1);
    Button *help = form->FAQ_withdrawalView();
    const QRect shown = inWindow(help).intersected(inWindow(scroll));
    QCOMPARE(shown.size(), help->size());
    QCOMPARE(window_->childAt(shown.center()), static_cast<QWidget *>(help));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("small-withdrawal-%1").arg(alipay ? "alipay" : "card")).isEmpty());
}

void SmallScreenFormsTest::everyFormShowsItsLastFieldWhileTyping_data()
{
    using Make = std::function<ViewController *()>;
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Make>("make");
    QList<QPair<QString, Make>> forms;
    forms.append({"login", Make([] { return new QZUserLoginController(); })});
    forms.append({"registration", Make([] { return new QZUserRegistController(); })});
    forms.append({"forgotten login password", Make([] { return new QZForgotPasswordController(); })});
    forms.append({"set login password", Make([] { return new QZSetLoginPasswordController(); })});
    forms.append({"change login password", Make([] { return new QZModifyPasswordController(); })});
    forms.append({"personal information", Make([] { return new QZPersonalInformationController(); })});
    forms.append({"certification", Make([] { return new QZCertificationNormalController(); })});
    forms.append({"bank card", Make([] { return new QZBindingBankCardController(); })});
    forms.append({"withdrawal to the card", Make([] {
        auto *screen = new QZWithdrawalController();
        screen->setBank_card(QStringLiteral("6222020200112233445"));
        return screen;
    })});
    forms.append({"withdrawal to Alipay", Make([] {
        auto *screen = new QZWithdrawalController();
        screen->setProperty("toAlipay", true);
        return screen;
    })});
    forms.append({"withdrawal password", Make([] { return new QZSetWithdrawalPasswordController(); })});
    forms.append({"fare entry", Make([] { return new EnterMoneyViewController(); })});
    forms.append({"feedback", Make([] { return new UserSuggestionViewController(); })});
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)})
        for (const auto &form : std::as_const(forms))
            QTest::addRow("%s, %dx%d", qPrintable(form.first), size.width(), size.height()) << size << form.second;
}

void SmallScreenFormsTest::everyFormShowsItsLastFieldWhileTyping()
{
    QFETCH(QSize, size);
    QFETCH(std::function<ViewController *()>, make);
    PhoneScreen::setMain(PhoneScreen(size, size.width() >= 414 ? 3 : 2));
    storeDriver(sampleDriver());
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    nav_ = new QZBaseNavigationController(new MenuStandIn());
    window_->setRootViewController(nav_);
    ViewController *screen = make();
    nav_->pushViewController(screen, false);
    settle(0.5);
    if (screen->property("toAlipay").toBool())
        static_cast<QZWithdrawalController *>(screen)->initShowView();
    // The form's end: tables and scrolling forms moved to their last rows.
    for (ScrollView *scroll : screen->findChildren<ScrollView *>())
        if (scroll->isVisible())
            scroll->setContentOffset(scroll->maximumContentOffset());
    settle(0.3);
    auto visibleRect = [this](QWidget *w) {
        QRect r = inWindow(w);
        for (QWidget *p = w->parentWidget(); p && p != window_.get(); p = p->parentWidget())
            r = r.intersected(inWindow(p));
        return r;
    };
    QWidget *last = nullptr;
    for (QWidget *input : screen->findChildren<QWidget *>()) {
        if (!(qobject_cast<TextField *>(input) || qobject_cast<QPlainTextEdit *>(input)) || !input->isVisible()
            || !input->isEnabled() || visibleRect(input).isEmpty())
            continue;
        if (!last || inWindow(input).top() > inWindow(last).top())
            last = input;
    }
    QVERIFY(last);
    QVERIFY2(UiTest::click(last), "something lies over the last field");
    settle(0.6);
    QVERIFY(last->hasFocus());
    QVERIFY(Keyboard::shared().isVisible());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("small-typing-%1").arg(QTest::currentDataTag())).isEmpty());
    // The field shows whole (or, for a text view, its first line), above the keyboard and any bar.
    const QRect field = inWindow(last);
    const QRect shown = visibleRect(last);
    const int needed = qobject_cast<QPlainTextEdit *>(last) ? std::min(field.height(), 40) : field.height();
    QVERIFY2(shown.top() == field.top() && shown.height() >= needed,
             qPrintable(QString("field %1..%2 shows %3..%4").arg(field.top()).arg(field.bottom()).arg(shown.top()).arg(shown.bottom())));
    QVERIFY2(field.top() + needed <= int(Keyboard::shared().frame().top()),
             qPrintable(QString("field %1..%2, keyboard from %3").arg(field.top()).arg(field.bottom()).arg(Keyboard::shared().frame().top())));
    if (QWidget *bar = UiTest::find(screen, QStringLiteral("bottomSubmitBackgroundView")))
        QVERIFY2(field.top() + needed <= inWindow(bar).top(), "under the bar");
    QCOMPARE(window_->childAt(QPoint(field.center().x(), field.top() + needed / 2))->window(), window_.get());
}

QTEST_MAIN(SmallScreenFormsTest)
#include "tst_small_screen_forms.moc"
