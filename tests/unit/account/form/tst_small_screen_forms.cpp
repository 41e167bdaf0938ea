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
#include "QZCertificationController.h"
#include "NavigationBar.h"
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
// comes and goes, and the withdrawal forms scroll to their end; on every screen size every field of
// every typed-input form shows whole between the navigation bar and the keyboard (or the bar on it)
// while it is typed in, tapped with the keyboard down or from another field with the keyboard up.
class SmallScreenFormsTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyFieldCanBeTappedAboveTheBar_data();
    void everyFieldCanBeTappedAboveTheBar();
    void registrationRowsKeepTheirCells();
    void everyFieldShowsWhileTyping_data();
    void everyFieldShowsWhileTyping();
    void withdrawalFormsScrollToTheirHelpLink_data();
    void withdrawalFormsScrollToTheirHelpLink();

    void feedbackIsSentWithTheKeyboardUp_data();
    void feedbackIsSentWithTheKeyboardUp();
    void alipayAccountGoesOnToTheAmountByTheReturnKey_data();
    void alipayAccountGoesOnToTheAmountByTheReturnKey();
    void submitShowsAfterTheCodeIsAskedFor_data();
    void submitShowsAfterTheCodeIsAskedFor();

private:
    QZAccountTableFormController *open(const QString &screen);
    // Pushes the screen in a window of that size (points); false when the window did not show.
    bool openAt(const QSize &size, ViewController *screen);
    TextField *fieldAt(int row) const;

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

bool SmallScreenFormsTest::openAt(const QSize &size, ViewController *screen)
{
    PhoneScreen::setMain(PhoneScreen(size, size.width() >= 414 ? 3 : 2));
    storeDriver(sampleDriver());
    window_ = std::make_unique<PhoneWindow>();
    if (!UiTest::showWindow(window_.get())) {
        delete screen;
        return false;
    }
    nav_ = new QZBaseNavigationController(new MenuStandIn());
    window_->setRootViewController(nav_);
    nav_->pushViewController(screen, false);
    settle(0.5);
    return true;
}

TextField *SmallScreenFormsTest::fieldAt(int row) const
{
    return UiTest::formField(form_->theTableView(), row);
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

namespace {
// What the driver taps beside or after a field: a row's field (no name), a widget of a row's cell
// by its name, or a widget of the screen by its name (row -1).
struct Next {
    int row;
    const char *objectName;
};

// A field of a form: a row of the form's table (its cell comes and goes as the row scrolls), or a
// widget by its object name; with what goes with it (its own button) and what the driver does next
// there, in order.
struct FormField {
    const char *label;
    int row;
    const char *objectName;
    QList<Next> then;
};

struct TypedForm {
    const char *name;
    std::function<ViewController *()> make;
    // What the driver does on the screen before typing, if anything.
    std::function<void(ViewController *)> prepare;
    QList<FormField> fields;
    // Rows of the screen (by object name) that the navigation bar never cuts: each lies wholly
    // below it or is wholly out of sight.
    QList<const char *> uncut = {};
};

Next screenWidget(const char *objectName) { return {-1, objectName}; }
Next rowField(int row) { return {row, nullptr}; }

const QList<TypedForm> &typedForms()
{
    static const QList<TypedForm> forms = [] {
        auto none = [](ViewController *) {};
        const Next code = screenWidget("inputVcodeTextField");
        const Next codeButton = screenWidget("getVcodeButton");
        const Next password = screenWidget("inputPasswordTextField");
        const Next again = screenWidget("againInputPasswordTextField");
        const Next submit = screenWidget("submitButton");
        const Next login = screenWidget("loginButton");
        const Next loginWay = screenWidget("changeLoginWayButton");
        const Next forgotten = screenWidget("forgotpasswordView");
        const Next setting = screenWidget("settingButton");
        const Next amount = screenWidget("inputWithdrawalMoneyTextField");
        const Next allAmount = screenWidget("allWithdrawalButton");
        const Next drawPassword = screenWidget("inputWithdrawalPwdTextField");
        const Next forgottenDrawPassword = screenWidget("forgotWithdrawalPwdView");
        const Next withdraw = screenWidget("withdrawalButton");
        QList<TypedForm> list;
        list.append({"login", [] { return new QZUserLoginController(); }, none,
                     {{"phone", -1, "inputPhoneTextField", {password, login, loginWay, forgotten}},
                      {"password", -1, "inputPasswordTextField", {login, loginWay, forgotten}}}});
        list.append({"login by code", [] { return new QZUserLoginController(); },
                     [](ViewController *screen) { UiTest::click(UiTest::find(screen, QStringLiteral("changeLoginWayButton"))); },
                     {{"phone", -1, "inputPhoneTextField", {codeButton, code, login, loginWay}},
                      {"code", -1, "inputVcodeTextField", {codeButton, login, loginWay}}}});
        list.append({"registration", [] { return new QZUserRegistController(); }, none,
                     {{"phone", 0, nullptr, {{1, "getVcodeButton"}, rowField(1)}},
                      {"code", 1, nullptr, {{1, "getVcodeButton"}, rowField(2)}},
                      {"password", 2, nullptr, {rowField(3)}},
                      {"password again", 3, nullptr, {rowField(4)}},
                      {"name", 4, nullptr, {{6, "selectedPlatenumberView"}, rowField(6)}},
                      {"plate", 6, nullptr, {{6, "selectedPlatenumberView"}, rowField(7)}},
                      {"permit", 7, nullptr, {{8, "selectedPlatenumberView"}, rowField(8)}},
                      {"company code", 8, nullptr, {{8, "selectedPlatenumberView"}, submit}}}});
        list.append({"forgotten login password", [] { return new QZForgotPasswordController(); }, none,
                     {{"phone", -1, "inputPhoneTextField", {codeButton, code}},
                      {"code", -1, "inputVcodeTextField", {codeButton, password}},
                      {"password", -1, "inputPasswordTextField", {again}},
                      {"password again", -1, "againInputPasswordTextField", {setting}}}});
        list.append({"set login password", [] { return new QZSetLoginPasswordController(); }, none,
                     {{"password", -1, "inputPasswordTextField", {again}},
                      {"password again", -1, "againInputPasswordTextField", {setting}}},
                     {"promptLabel", "inputPasswordBackgroundView", "againInputPasswordBackgroundView"}});
        list.append({"change login password", [] { return new QZModifyPasswordController(); }, none,
                     {{"old password", 0, nullptr, {rowField(1)}},
                      {"password", 1, nullptr, {rowField(2)}},
                      {"password again", 2, nullptr, {submit}}}});
        list.append({"personal information", [] { return new QZPersonalInformationController(); }, none,
                     {{"name", 0, nullptr, {{1, "selectedPlatenumberView"}, rowField(1)}},
                      {"plate", 1, nullptr, {{1, "selectedPlatenumberView"}, {3, "selectedPlatenumberView"}, rowField(3)}},
                      {"company code", 3, nullptr, {{3, "selectedPlatenumberView"}, submit}}}});
        list.append({"certification", [] { return new QZCertificationController(); }, none,
                     {{"name", 0, nullptr, {rowField(1)}},
                      {"ID card", 1, nullptr, {rowField(2)}},
                      {"bank card", 2, nullptr, {rowField(3), {3, "getVCodeButton"}}},
                      {"code", 3, nullptr, {{3, "getVCodeButton"}, submit}}}});
        list.append({"bank card", [] { return new QZBindingBankCardController(); }, none,
                     {{"card", -1, "inputBankCardTextField", {}}, {"code", -1, "inputVcodeTextField", {}}}});
        list.append({"withdrawal to the card",
                     [] {
                         auto *screen = new QZWithdrawalController();
                         screen->setBank_card(QStringLiteral("6222020200112233445"));
                         return screen;
                     },
                     none,
                     // Typing the amount, 提现 shows too (the driver may have the password in already).
                     {{"amount", -1, "inputWithdrawalMoneyTextField", {allAmount, drawPassword, withdraw}},
                      {"password", -1, "inputWithdrawalPwdTextField", {forgottenDrawPassword, withdraw}}},
                     {"canBeWithdrawalLabel", "bankCardView", "inputWithdrawalMoneyTextField", "canWithdrawalTotalMoneyLabel",
                      "inputWithdrawalPwdTextField", "forgotWithdrawalPwdView", "withdrawalButton"}});
        list.append({"withdrawal to Alipay", [] { return new QZWithdrawalController(); },
                     [](ViewController *screen) { static_cast<QZWithdrawalController *>(screen)->initShowView(); },
                     {{"account", -1, "inputALipayAccountTextField", {amount}},
                      {"amount", -1, "inputWithdrawalMoneyTextField", {allAmount, drawPassword, withdraw}},
                      {"password", -1, "inputWithdrawalPwdTextField", {forgottenDrawPassword, withdraw}}},
                     {"canBeWithdrawalLabel", "inputALipayAccountTextField", "inputWithdrawalMoneyTextField",
                      "canWithdrawalTotalMoneyLabel", "inputWithdrawalPwdTextField", "forgotWithdrawalPwdView",
                      "withdrawalButton"}});
        list.append({"withdrawal password", [] { return new QZSetWithdrawalPasswordController(); }, none,
                     {{"phone", 0, nullptr, {{1, "getVcodeButton"}, rowField(1)}},
                      {"code", 1, nullptr, {{1, "getVcodeButton"}, rowField(2)}},
                      {"password", 2, nullptr, {rowField(3)}},
                      {"password again", 3, nullptr, {submit}}}});
        list.append({"fare entry", [] { return new EnterMoneyViewController(); }, none,
                     {{"fare", -1, "carFareTextField", {screenWidget("otherFareTextField"), screenWidget("confirmButton")}},
                      {"other costs", -1, "otherFareTextField", {screenWidget("confirmButton")}}}});
        list.append({"feedback", [] { return new UserSuggestionViewController(); }, none,
                     {{"text", -1, "textView", {submit}}}});
        return list;
    }();
    return forms;
}
} // namespace

void SmallScreenFormsTest::everyFieldShowsWhileTyping_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("field");
    // The field typed in before, with the keyboard still up; -1: none, the keyboard is down.
    QTest::addColumn<int>("before");
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        for (int f = 0; f < typedForms().size(); ++f) {
            const TypedForm &form = typedForms().at(f);
            for (int i = 0; i < form.fields.size(); ++i) {
                const char *label = form.fields.at(i).label;
                QTest::addRow("%s: %s, keyboard down, %dx%d", form.name, label, size.width(), size.height())
                    << size << f << i << -1;
                if (i > 0)
                    QTest::addRow("%s: %s, from %s, %dx%d", form.name, label, form.fields.at(i - 1).label,
                                  size.width(), size.height())
                        << size << f << i << i - 1;
                if (i + 1 < form.fields.size())
                    QTest::addRow("%s: %s, from %s, %dx%d", form.name, label, form.fields.at(i + 1).label,
                                  size.width(), size.height())
                        << size << f << i << i + 1;
            }
        }
    }
}

void SmallScreenFormsTest::everyFieldShowsWhileTyping()
{
    QFETCH(QSize, size);
    QFETCH(int, form);
    QFETCH(int, field);
    QFETCH(int, before);
    const TypedForm &typed = typedForms().at(form);
    ViewController *screen = typed.make();
    QVERIFY(openAt(size, screen));
    typed.prepare(screen);
    settle(0.5);

    // The band of the window where a field shows: under the navigation bar, above the keyboard and
    // above the bar that rides on it.
    auto band = [&] {
        int top = 0;
        int bottom = window_->height();
        if (NavigationBar *bar = nav_->navigationBar(); bar && bar->isVisible())
            top = inWindow(bar).bottom() + 1;
        if (Keyboard::shared().isVisible())
            bottom = int(Keyboard::shared().frame().top());
        if (QWidget *bar = UiTest::find(screen, QStringLiteral("bottomSubmitBackgroundView")); bar && bar->isVisible())
            bottom = std::min(bottom, inWindow(bar).top());
        return std::pair{top, bottom};
    };
    // What shows of a widget: clipped by every view it lies in and by the band.
    auto shownPart = [&](QWidget *w) {
        QRect r = inWindow(w);
        for (QWidget *p = w->parentWidget(); p && p != window_.get(); p = p->parentWidget())
            r = r.intersected(inWindow(p));
        const auto [top, bottom] = band();
        return r.intersected(QRect(0, top, window_->width(), bottom - top));
    };
    auto hits = [&](QWidget *w, const QPoint &at) {
        QWidget *hit = window_->childAt(at);
        return hit && (hit == w || w->isAncestorOf(hit));
    };
    auto table = [&] { return UiTest::find<TableView>(screen, QStringLiteral("theTableView")); };
    auto widgetOf = [&](const FormField &f) -> QWidget * {
        return f.row >= 0 ? UiTest::formField(table(), f.row) : UiTest::find(screen, QLatin1String(f.objectName));
    };
    // The driver taps the field where it shows. Coming from another field, with the form scrolled
    // so that only a strip of it shows at the edge it comes from (as a field half under the bar or
    // the keyboard), and so too a field out of sight; one that no scrolling brings in gets the
    // focus as the return key or a sent code gives it.
    auto reach = [&](const FormField &f, bool fromAnother) -> QWidget * {
        auto tapShown = [&](QWidget *w) {
            if (!w || !w->isVisible())
                return false;
            const QRect shown = shownPart(w);
            if (shown.height() < 6 || !hits(w, shown.center()))
                return false;
            UiTest::clickAt(window_.get(), shown.center());
            return true;
        };
        QWidget *w = widgetOf(f);
        if (!fromAnother && tapShown(w))
            return w;
        ScrollView *scroll = nullptr;
        QRectF inContent;
        if (f.row >= 0) {
            // The row's field, where it lies in the row.
            scroll = table();
            table()->scrollToRowAtIndexPath(IndexPath(0, f.row), TableView::ScrollPosition::None, false);
            settle(0.1);
            w = widgetOf(f);
            if (w)
                inContent = QRectF(w->mapTo(scroll->contentView(), QPoint(0, 0)), QSizeF(w->size()));
        }
        if (f.row < 0 && w) {
            for (QWidget *p = w->parentWidget(); p && !scroll; p = p->parentWidget())
                scroll = qobject_cast<ScrollView *>(p);
            if (scroll)
                inContent = QRectF(w->mapTo(scroll->contentView(), QPoint(0, 0)), QSizeF(w->size()));
        }
        if (scroll && scroll->isScrollEnabled() && scroll->isVisible()) {
            const auto [top, bottom] = band();
            const int viewTop = std::max(inWindow(scroll).top(), top) - inWindow(scroll).top();
            const int viewBottom = std::min(inWindow(scroll).bottom() + 1, bottom) - inWindow(scroll).top();
            const double y = scroll->contentOffset().y();
            const double strip = 12;
            double to = y;
            const bool above = fromAnother ? inContent.center().y() - y < (viewTop + viewBottom) / 2.0
                                           : inContent.bottom() - y < viewTop + strip;
            const bool below = fromAnother ? !above : inContent.top() - y > viewBottom - strip;
            if (above)
                to = inContent.bottom() - strip - viewTop;
            else if (below)
                to = inContent.top() + strip - viewBottom;
            to = std::clamp(to, scroll->minimumContentOffset().y(), scroll->maximumContentOffset().y());
            scroll->setContentOffset(QPointF(scroll->contentOffset().x(), to));
            settle(0.1);
            w = widgetOf(f);
            if (tapShown(w))
                return w;
        }
        if (w)
            w->setFocus(Qt::OtherFocusReason);
        return w;
    };

    if (before >= 0) {
        QWidget *first = reach(typed.fields.at(before), false);
        QVERIFY(first);
        settle(0.6);
        QVERIFY(first->hasFocus());
        QVERIFY(Keyboard::shared().isVisible());
    }
    QWidget *input = reach(typed.fields.at(field), before >= 0);
    QVERIFY(input);
    settle(0.6);
    QVERIFY(input->hasFocus());
    QVERIFY(Keyboard::shared().isVisible());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("typing-%1").arg(QTest::currentDataTag())).isEmpty());

    // The field shows whole (a text view its first lines) between the navigation bar and the
    // keyboard or the bar on it, with nothing over it.
    const QRect rect = inWindow(input);
    const int needed = qobject_cast<QPlainTextEdit *>(input) ? std::min(rect.height(), 40) : rect.height();
    const QRect shown = shownPart(input);
    const auto [top, bottom] = band();
    QVERIFY2(shown.top() == rect.top() && shown.height() >= needed,
             qPrintable(QString("field %1..%2 shows %3..%4 in the band %5..%6")
                            .arg(rect.top()).arg(rect.bottom()).arg(shown.top()).arg(shown.bottom()).arg(top).arg(bottom - 1)));
    QVERIFY(hits(input, QPoint(rect.center().x(), rect.top() + 1)));
    QVERIFY(hits(input, QPoint(rect.center().x(), rect.top() + needed - 2)));
    for (const char *name : typed.uncut) {
        QWidget *row = UiTest::find(screen, QLatin1String(name));
        QVERIFY2(row, name);
        const QRect at = inWindow(row);
        QVERIFY2(at.top() >= top || at.bottom() < top,
                 qPrintable(QString("%1 %2..%3 is cut by the bar at %4").arg(name).arg(at.top()).arg(at.bottom()).arg(top)));
    }
    // Its hint shows whole: a narrow screen gives it a smaller font rather than cut it.
    if (auto *line = qobject_cast<TextField *>(input); line && line->text().isEmpty())
        QVERIFY2(line->fontMetrics().horizontalAdvance(line->placeholderText()) <= line->textAreaWidth(),
                 qPrintable(line->placeholderText()));

    // With it, its own button and what the driver does next show whole and take a tap, as far as
    // the space between the navigation bar and the keyboard holds them all with the submit button
    // that rides on the keyboard (a bar on the keyboard holds its own button): the bar gives up room
    // rather than leave a strip of them.
    QWidget *bar = UiTest::find(screen, QStringLiteral("bottomSubmitBackgroundView"));
    const int keyboardTop = int(Keyboard::shared().frame().top());
    QAbstractButton *barButton = bar && bar->isVisible() ? bar->findChild<QAbstractButton *>() : nullptr;
    int spanTop = rect.top();
    int spanBottom = rect.top() + needed;
    for (const Next &next : typed.fields.at(field).then) {
        QWidget *w = nullptr;
        if (next.row >= 0 && !next.objectName)
            w = UiTest::formField(table(), next.row);
        else if (next.row >= 0)
            w = UiTest::find(table()->cellForRowAtIndexPath(IndexPath(0, next.row)), QLatin1String(next.objectName));
        else
            w = UiTest::find(screen, QLatin1String(next.objectName));
        const QString what = next.objectName ? QLatin1String(next.objectName) : QStringLiteral("row %1").arg(next.row);
        const bool onBar = w && bar && bar->isAncestorOf(w);
        const int bandHeight = (onBar ? keyboardTop : bottom) - top;
        const int room = keyboardTop - top - (barButton && !onBar ? barButton->height() : 0);
        // A row out of sight has no cell: where it lies says whether it should show.
        QRect wanted;
        if (w) {
            wanted = inWindow(w);
        } else {
            QVERIFY2(next.row >= 0, qPrintable(what + QStringLiteral(" is missing")));
            const QRectF row = table()->rectForRowAtIndexPath(IndexPath(0, next.row));
            const int y = inWindow(table()).top() + qRound(row.top() - table()->contentOffset().y());
            wanted = QRect(0, y, window_->width(), qRound(row.height()));
        }
        spanTop = std::min(spanTop, wanted.top());
        spanBottom = std::max(spanBottom, wanted.bottom() + 1);
        if (spanBottom - spanTop > room)
            break;
        QVERIFY2(w, qPrintable(what + QStringLiteral(" is not on screen")));
        QRect seen = wanted;
        for (QWidget *p = w->parentWidget(); p && p != window_.get(); p = p->parentWidget())
            seen = seen.intersected(inWindow(p));
        seen = seen.intersected(QRect(0, top, window_->width(), bandHeight));
        QVERIFY2(w->isVisible() && seen == wanted,
                 qPrintable(QString("%1 %2..%3 shows %4..%5 in the band %6..%7")
                                .arg(what).arg(wanted.top()).arg(wanted.bottom()).arg(seen.top()).arg(seen.bottom())
                                .arg(top).arg(top + bandHeight - 1)));
        QVERIFY2(hits(w, wanted.center()), qPrintable(what + QStringLiteral(" lies under something")));
    }
}

namespace {
void addScreenSizes()
{
    QTest::addColumn<QSize>("size");
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)})
        QTest::addRow("%dx%d", size.width(), size.height()) << size;
}
} // namespace

void SmallScreenFormsTest::feedbackIsSentWithTheKeyboardUp_data() { addScreenSizes(); }

void SmallScreenFormsTest::feedbackIsSentWithTheKeyboardUp()
{
    QFETCH(QSize, size);
    auto *screen = new UserSuggestionViewController();
    QVERIFY(openAt(size, screen));
    QVERIFY(UiTest::typeText(screen->textView(), QStringLiteral("车内空调不制冷，希望尽快处理")));
    settle(0.6);
    QVERIFY(Keyboard::shared().isVisible());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("feedback-typing-%1x%2").arg(size.width()).arg(size.height())).isEmpty());

    // The submit button lies above the keyboard and takes the tap, which sends what was typed.
    QVERIFY2(UiTest::click(screen->submitButton()), "the submit button lies under something");
    waitForReplies(1);
    QCOMPARE(server_->requests.last().path, QStringLiteral("/taxi/index.php/Mobile/More/feedForCity"));
    QCOMPARE(server_->requests.last().form.value(QStringLiteral("content")), QStringLiteral("车内空调不制冷，希望尽快处理"));
    QVERIFY(!Keyboard::shared().isVisible());
}

void SmallScreenFormsTest::alipayAccountGoesOnToTheAmountByTheReturnKey_data() { addScreenSizes(); }

// The Alipay account, typed on the e-mail keyboard, goes on to the amount by that keyboard's return key.
void SmallScreenFormsTest::alipayAccountGoesOnToTheAmountByTheReturnKey()
{
    QFETCH(QSize, size);
    auto *withdrawal = new QZWithdrawalController();
    QVERIFY(openAt(size, withdrawal));
    withdrawal->initShowView();
    settle(0.5);
    auto *account = UiTest::find<TextField>(withdrawal, QStringLiteral("inputALipayAccountTextField"));
    auto *amount = UiTest::find<TextField>(withdrawal, QStringLiteral("inputWithdrawalMoneyTextField"));
    QVERIFY(account && amount);
    QVERIFY(UiTest::click(account));
    settle(0.6);
    QCOMPARE(window_->keyboardView()->type(), KeyboardType::EmailAddress);
    QVERIFY(UiTest::tapKeys(window_.get(), QStringLiteral("pay@qq")));
    QCOMPARE(account->text(), QStringLiteral("pay@qq"));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("alipay-account-keyboard-%1x%2").arg(size.width()).arg(size.height())).isEmpty());
    QVERIFY(UiTest::tapKeys(window_.get(), QStringLiteral("\n")));
    settle(0.6);
    QVERIFY(amount->hasFocus());
    QCOMPARE(window_->keyboardView()->type(), KeyboardType::DecimalPad);
    QCOMPARE(account->text(), QStringLiteral("pay@qq"));
}

void SmallScreenFormsTest::submitShowsAfterTheCodeIsAskedFor_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("form");
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)})
        for (const char *form : {"forgotten login password", "registration", "withdrawal password"})
            QTest::addRow("%s, %dx%d", form, size.width(), size.height()) << size << QString::fromLatin1(form);
}

void SmallScreenFormsTest::submitShowsAfterTheCodeIsAskedFor()
{
    QFETCH(QSize, size);
    QFETCH(QString, form);
    ViewController *screen = nullptr;
    if (form == QLatin1String("registration"))
        screen = new QZUserRegistController();
    else if (form == QLatin1String("withdrawal password"))
        screen = new QZSetWithdrawalPasswordController();
    else
        screen = new QZForgotPasswordController();
    QVERIFY(openAt(size, screen));
    auto *table = UiTest::find<TableView>(screen, QStringLiteral("theTableView"));
    QWidget *phone = table ? UiTest::formField(table, 0) : UiTest::find(screen, QStringLiteral("inputPhoneTextField"));
    QVERIFY(UiTest::typeText(phone, QStringLiteral("13700000001")));
    settle(0.6);
    QVERIFY(Keyboard::shared().isVisible());

    // With the keyboard up the driver asks for the code; once it is sent the code field takes the
    // typing, and the bar with the submit button rides on the keyboard again.
    QVERIFY(UiTest::click(UiTest::find(screen, QStringLiteral("getVcodeButton"))));
    waitForReplies(1);
    // The success message goes by itself.
    settle(3);
    QWidget *code = table ? static_cast<QWidget *>(UiTest::formField(table, 1))
                          : UiTest::find(screen, QStringLiteral("inputVcodeTextField"));
    QVERIFY(code && code->hasFocus());
    QVERIFY(Keyboard::shared().isVisible());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("code-asked-%1-%2x%3").arg(form).arg(size.width()).arg(size.height())).isEmpty());
    QWidget *bar = UiTest::find(screen, QStringLiteral("bottomSubmitBackgroundView"));
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(inWindow(bar).bottom() + 1, int(Keyboard::shared().frame().top()));
    auto *submit = bar->findChild<QAbstractButton *>();
    QVERIFY(submit);
    QVERIFY2(UiTest::click(submit), "the submit button lies under something");
}

QTEST_MAIN(SmallScreenFormsTest)
#include "tst_small_screen_forms.moc"
