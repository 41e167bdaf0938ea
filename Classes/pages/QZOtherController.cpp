/*
 * A settings-style list of two sections, held as pairs of image name and title: five screens, then
 * the exit. The table callbacks read rows straight from showDataSource_. Selecting a row in the
 * first section creates the matching screen and pushes it, while selecting the exit shows a
 * confirm prompt with this controller as its delegate. Confirming calls markOffline, which sends
 * the driver id and stored device token to the location server without waiting, and then posts the
 * relogin notification.
 */
#include "QZOtherController.h"

#include "AboutViewController.h"
#include "AppSettings.h"
#include "Images.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Public.h"
#include "QZModifyPasswordController.h"
#include "QuestionAndAnswer.h"
#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "ServiceAgreementViewController.h"
#include "UserDefaults.h"
#include "UserSuggestionViewController.h"

#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOther, "ouxun.other", QtInfoMsg)

QZOtherController::QZOtherController() : QZBaseBackTableViewController(TableView::Style::Grouped)
{
    setObjectName(QStringLiteral("otherController"));
}

void QZOtherController::initializeDataSource()
{
    showDataSource_ = {
        {{QStringLiteral("other_about"), QStringLiteral("关于我们")},
         {QStringLiteral("other_comPro"), QStringLiteral("常见问题")},
         {QStringLiteral("other_feedback"), QStringLiteral("意见反馈")},
         {QStringLiteral("other_agreement"), QStringLiteral("服务协议")},
         {QStringLiteral("other_modifyPwd"), QStringLiteral("修改密码")}},
        {{QStringLiteral("other_exit"), QStringLiteral("退出")}},
    };
}

void QZOtherController::initializeAppearance()
{
    QZBaseBackTableViewController::initializeAppearance();
    setTitle(QStringLiteral("其他"));
}

int QZOtherController::numberOfSectionsInTableView(TableView *) { return int(showDataSource_.size()); }

int QZOtherController::numberOfRowsInSection(TableView *, int section)
{
    return int(showDataSource_.value(section).size());
}

TableViewCell *QZOtherController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    // Reused cells are reconfigured fully below, so font, colour, icon and accessory never keep
    // another row's values.
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("QWCell"));
    if (!cell)
        cell = new TableViewCell(QStringLiteral("QWCell"), TableViewCell::Style::Subtitle);
    // value() gives an empty pair for an index past the list, which shows an empty row.
    const Row row = showDataSource_.value(indexPath.section).value(indexPath.row);
    cell->textLabel()->setFont(Look::font(15));
    QPalette palette = cell->textLabel()->palette();
    palette.setColor(QPalette::WindowText, Look::textGrey());
    cell->textLabel()->setPalette(palette);
    cell->textLabel()->setText(row.second);
    cell->imageView()->setScaledContents(false);
    cell->imageView()->setAlignment(Qt::AlignCenter);
    cell->imageView()->setPixmap(imageNamed(row.first));
    // Only the first section's rows lead to another screen, so only they show the disclosure mark.
    cell->setAccessoryType(indexPath.section == 0 ? TableViewCell::AccessoryType::DisclosureIndicator
                                                  : TableViewCell::AccessoryType::None);
    return cell;
}

double QZOtherController::heightForRowAtIndexPath(TableView *, const IndexPath &) { return 50; }

// The first section gets a header of 0.001 points, effectively none, and the exit row sits 15
// points below the list.
double QZOtherController::heightForHeaderInSection(TableView *, int section) { return section == 0 ? 0.001 : 15; }

void QZOtherController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // The exit section has one row, so its row index is not checked.
    if (indexPath.section == 1) {
        showExitPrompt();
        return;
    }
    ViewController *screen = nullptr;
    // The case order must match the first section's order in initializeDataSource: row 2 is
    // feedback and row 4 is the password change.
    switch (indexPath.row) {
    case 0:
        screen = new AboutViewController;
        break;
    case 1:
        screen = new QuestionAndAnswer;
        break;
    case 2:
        screen = new UserSuggestionViewController;
        break;
    case 3:
        screen = new ServiceAgreementViewController;
        break;
    case 4:
        screen = new QZModifyPasswordController;
        break;
    default:
        return;
    }
    // Without a navigation controller the new screen has no owner, so it is deleted here.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

void QZOtherController::showExitPrompt()
{
    QZWarmPromptView *prompt = QZWarmPromptView::initWithNib();
    prompt->setObjectName(QStringLiteral("exitPrompt"));
    prompt->theTitleLabel()->setText(QStringLiteral("确认"));
    prompt->theMessageLabel()->setText(QStringLiteral("确认退出？"));
    prompt->singleConfirmButton()->setHidden(true);
    // This controller is passed as the prompt's delegate, so its confirm arrives in
    // warmPromptView.
    prompt->configWarmPromptViewWithDelegate(this, this);
}

void QZOtherController::warmPromptView(QZWarmPromptView *, const QVariant &)
{
    qCInfo(lcOther) << "exit: marking the driver offline and going to the login screen";
    markOffline();
    // The offline request is only sent, not awaited, so the relogin notification goes out at once,
    // before any reply.
    NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kReloginNotification));
}

void QZOtherController::markOffline()
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    QString token = UserDefaults::standard().string(QStringLiteral("iOS_DeviceToken"));
    if (Public::checkEmptyWithString(token))
        token = QStringLiteral("");
    // With no logged-in driver, the id is sent empty rather than left out.
    const QVariantMap params{{QStringLiteral("id"), driver ? driver->user_id : QString()},
                             {QStringLiteral("apns_token"), token},
                             {QStringLiteral("belong"), QStringLiteral("2")}};
    // The request goes to the markIOSOffline path on the configured location host and HTTP port.
    const QUrl url(QStringLiteral("http://%1:%2/markIOSOffline")
                       .arg(AppSettings::locationHost())
                       .arg(AppSettings::locationHttpPort()));
    // Both callbacks are empty, so the outcome of the request changes nothing here.
    RequestClass::RequestWithURL(url, params, [](const QByteArray &, const HttpResponse &) {},
                                 [](const RequestError &, const HttpResponse &) {}, false);
}
