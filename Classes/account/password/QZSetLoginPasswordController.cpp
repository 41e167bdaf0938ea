/*
 * Builds a scrolling form, a wrapped prompt over two masked password boxes, above a confirm bar,
 * and lays it out top to bottom. While a box has focus, the form scrolls it into view whenever
 * editing begins, the keyboard animation ends or the layout changes. The confirm button checks the
 * two texts with the shared check and posts the repetition to "Tc/setPwd" with the current user's
 * id. A success shows the shared success text and leaves through clickBackBtn, the same way the
 * back item does.
 */
#include "QZSetLoginPasswordController.h"

#include "BoxView.h"
#include "Button.h"
#include "Label.h"
#include "Public.h"
#include "QZAccountFormLook.h"
#include "QZAccountRequest.h"
#include "QZHighlightButton.h"
#include "QZLoginPasswordCheck.h"
#include "QZUserInformationTool.h"
#include "ScrollView.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

QZSetLoginPasswordController::QZSetLoginPasswordController()
{
    setObjectName(QStringLiteral("setLoginPasswordController"));
}

QString QZSetLoginPasswordController::validationError(const QString &password, const QString &again)
{
    return QZLoginPasswordCheck::newPasswordError(password, again);
}

void QZSetLoginPasswordController::initializeAppearance()
{
    QZAccountFormController::initializeAppearance();
    setTitle(QStringLiteral("设置密码"));

    formView_ = new ScrollView(this);
    formView_->setObjectName(QStringLiteral("formView"));
    formView_->setBounces(false);
    QWidget *content = formView_->contentView();
    promptLabel_ = new Label(QStringLiteral("请设置登录密码，下次可以用手机号码和密码登录"), content);
    promptLabel_->setObjectName(QStringLiteral("promptLabel"));
    promptLabel_->setFont(Look::font(14));
    promptLabel_->setWordWrap(true);
    QPalette palette = promptLabel_->palette();
    palette.setColor(QPalette::WindowText, Look::grey(102));
    promptLabel_->setPalette(palette);

    // Every box is filled white with a one-point account-form border, and is made inside the
    // scroll view's content.
    auto box = [content](const char *name) {
        auto *view = new BoxView(content);
        view->setObjectName(QLatin1String(name));
        view->setFillColor(Qt::white);
        view->setBorder(1, AccountForm::boxBorder());
        return view;
    };
    inputPasswordBackgroundView_ = box("inputPasswordBackgroundView");
    inputPasswordTextField_ = AccountForm::addIconAndField(inputPasswordBackgroundView_, QStringLiteral("login_lock"),
                                                           QStringLiteral("inputPasswordTextField"),
                                                           QStringLiteral("请输入新密码"))
                                  .field;
    againInputPasswordBackgroundView_ = box("againInputPasswordBackgroundView");
    againInputPasswordTextField_ =
        AccountForm::addIconAndField(againInputPasswordBackgroundView_, QStringLiteral("login_lock"),
                                     QStringLiteral("againInputPasswordTextField"), QStringLiteral("请再次输入新密码"))
            .field;
    // Both fields use an ASCII keyboard and masked entry.
    for (TextField *field : {inputPasswordTextField_.data(), againInputPasswordTextField_.data()}) {
        field->setKeyboardType(KeyboardType::ASCIICapable);
        field->setSecureTextEntry(true);
    }
    // Tags 10 and 11 tell the two fields apart.
    attachField(inputPasswordTextField_, 10);
    attachField(againInputPasswordTextField_, 11);

    // Shown once filled: what is made in a shown widget would stay hidden.
    formView_->show();
    settingButton_ = makeSubmitBar(QStringLiteral("settingButton"), QStringLiteral("确定"));
    connect(settingButton_, &Button::clicked, this, &QZSetLoginPasswordController::clickSettingButton);
    viewDidLayoutSubviews();
}

void QZSetLoginPasswordController::layoutForm(const QRect &area)
{
    // layoutForm can run before initializeAppearance has built the form; the missing prompt marks
    // that case.
    if (!promptLabel_)
        return;
    formView_->setGeometry(area);
    const int w = width() - 2 * AccountForm::sideMargin;
    // The prompt takes two lines on a narrow screen.
    const int promptHeight = std::max(20, promptLabel_->heightForWidth(w));
    promptLabel_->setGeometry(AccountForm::sideMargin, 16, w, promptHeight);
    int y = 16 + promptHeight + 12;
    for (BoxView *box : {inputPasswordBackgroundView_.data(), againInputPasswordBackgroundView_.data()}) {
        box->setGeometry(AccountForm::sideMargin, y, w, AccountForm::boxHeight);
        AccountForm::placeIconAndField(box, box->findChild<QLabel *>(), box->findChild<TextField *>());
        y += AccountForm::boxHeight + AccountForm::boxGap;
    }
    // Never shorter than the visible area. The last box's gap is counted in y.
    contentHeight_ = std::max(area.height(), y);
    formView_->setContentSize(QSizeF(area.width(), contentHeight_));
    // After a layout change the focused box is shown again.
    showEditedField();
}

void QZSetLoginPasswordController::showEditedField()
{
    // The box being typed in, and the one after it where the form holds both.
    const QList<BoxView *> boxes{inputPasswordBackgroundView_.data(), againInputPasswordBackgroundView_.data()};
    // Only a box whose field has focus moves the form; with no focus nothing scrolls.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        TextField *field = boxes.at(i) ? boxes.at(i)->findChild<TextField *>() : nullptr;
        if (!field || !field->hasFocus())
            continue;
        QList<std::pair<int, int>> spans;
        // Each span is a box padded by 8 on both sides. A box at y 48 and 44 high has bottom() 91,
        // so its span runs from 40 to 100.
        for (qsizetype j = i; j < boxes.size(); ++j)
            spans.append({boxes.at(j)->y() - 8, boxes.at(j)->geometry().bottom() + 1 + 8});
        // The scroll offset is rounded to whole points for the integer helpers.
        const int offset = int(std::lround(formView_->contentOffset().y()));
        const int shift = ka_shiftShowing(spans, 0, formView_->height(), offset, 0);
        // By whole rows: the prompt or a box is never half under the navigation bar.
        QList<std::pair<int, int>> rows;
        for (const QWidget *row : {static_cast<const QWidget *>(promptLabel_.data()), static_cast<const QWidget *>(boxes.at(0)),
                                   static_cast<const QWidget *>(boxes.at(1))})
            rows.append({row->y(), row->y() + row->height()});
        // The shift is capped at contentHeight_ minus the view height so it stays within the
        // form's own range. The floor of 0 stops a negative offset when the form is shorter than
        // the view, where that cap is below zero.
        const int to = std::max(0, ka_shiftByWholeRows(std::min(shift, contentHeight_ - formView_->height()), rows,
                                                       spans, 0, formView_->height(), 0));
        // Room below for a row lifted out of sight.
        formView_->setContentSize(QSizeF(formView_->contentSize().width(), std::max(contentHeight_, to + formView_->height())));
        formView_->setContentOffset(QPointF(0, to), false);
    }
}

void QZSetLoginPasswordController::textFieldDidBeginEditing(TextField *)
{
    showEditedField();
}

void QZSetLoginPasswordController::ka_keyboardShowOrHideAnimationDidFinishedWithHeight(double)
{
    showEditedField();
}

void QZSetLoginPasswordController::textFieldShouldReturn(TextField *field)
{
    // Return in the first box moves on to the second box; return in the second closes the
    // keyboard.
    if (field == inputPasswordTextField_)
        againInputPasswordTextField_->setFocus(Qt::OtherFocusReason);
    else
        dismissKeyboard();
}

void QZSetLoginPasswordController::dismissKeyboard()
{
    // A field already destroyed reads as null through its QPointer and is skipped.
    for (TextField *field : {inputPasswordTextField_.data(), againInputPasswordTextField_.data()})
        if (field)
            View::endEditing(field);
}

void QZSetLoginPasswordController::clickBackBtn()
{
    // A success also calls this, so both ways out dismiss the presented stack.
    dismissViewController(true);
}

void QZSetLoginPasswordController::clickSettingButton()
{
    dismissKeyboard();
    // The texts are read straight from the fields; this form keeps no map.
    const QString password = inputPasswordTextField_->text();
    const QString again = againInputPasswordTextField_->text();
    const QString error = validationError(password, again);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    // The repetition is what goes: it equals the first.
    submitSetPassword(again);
}

void QZSetLoginPasswordController::submitSetPassword(const QString &password)
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // With no current user the id is empty and the request is still sent.
    const QString id = driver ? driver->user_id : QString();
    QZAccountRequest::Handlers handlers;
    // Unlike the change-password screen, a success does not check the current user or store the
    // reply.
    handlers.succeeded = [this](const QVariantMap &) {
        Public::showSuccessMessage(QZLoginPasswordCheck::setSuccessText());
        clickBackBtn();
    };
    QZAccountRequest::post(QStringLiteral("Tc/setPwd"), {id, password},
                           {{QStringLiteral("id"), id}, {QStringLiteral("pwd"), password}},
                           QStringLiteral("正在设置，请稍候..."), this, std::move(handlers));
}
