/*
 * Shows an advertisement's web page below a title bar with back, close and an optional share
 * button, and loads the link set before the view loads. Each navigation passes
 * webViewShouldStartLoad. Ordinary links load; command links are cancelled, and their action is
 * queued onto the event loop behind a guarded pointer. The loading overlay appears when a load
 * starts and is hidden on finish, on failure, on closing and in the destructor. `closing_` lets
 * back or close act only once. Sharing goes through QZShareTool with this page as the context, so
 * its outcome is dropped when the page is gone.
 */
#include "QZAdvertisementDetailController.h"

#include "Button.h"
#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZRootController.h"
#include "QZShareSheetView.h"
#include "StatusOverlay.h"

#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAdPage, "ouxun.adpage", QtInfoMsg)

namespace {
// The bar is 64 points tall, including the 20-point status bar, so the buttons sit in a 44-point
// row under it.
constexpr int kBarHeight = 64;
constexpr int kStatusBarHeight = 20;
constexpr int kButtonWidth = 44;

// The match is on the host only and ignores case, so a link whose host is "APP_SHARE" counts as
// "app_share".
bool hostIs(const QUrl &url, const char *command) { return url.host().compare(QLatin1String(command), Qt::CaseInsensitive) == 0; }
} // namespace

QZAdvertisementDetailController::QZAdvertisementDetailController() = default;

QZAdvertisementDetailController::~QZAdvertisementDetailController()
{
    // The page may go with its load still running (the root replaced): its overlay goes with it.
    dismissLoading();
}

QString QZAdvertisementDetailController::decodeString(const QString &text) { return QZShareTool::decodeString(text); }

QZAdvertisementDetailController::Params QZAdvertisementDetailController::getParams(const QString &text)
{
    return QZShareTool::getParams(text);
}

void QZAdvertisementDetailController::viewDidLoad()
{
    ViewController::viewDidLoad();
    initializeAppearance();
}

void QZAdvertisementDetailController::initializeAppearance()
{
    setBackgroundColor(Qt::white);

    titleBackgroundImage_ = new Label(this);
    titleBackgroundImage_->setObjectName(QStringLiteral("titleBackgroundImage"));
    titleBackgroundImage_->setAutoFillBackground(true);
    QPalette palette = titleBackgroundImage_->palette();
    palette.setColor(QPalette::Window, Look::navigationBarBackground());
    titleBackgroundImage_->setPalette(palette);

    titleLabel_ = new Label(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(Look::navigationBarTitleFont());
    titleLabel_->setStyleSheet(QStringLiteral("color: rgb(51, 51, 51);"));
    // The title is read only here, so setWebviewTitle has to come before the view loads. An empty
    // title shows the default text.
    titleLabel_->setText(Public::checkEmptyWithString(webviewTitle_) ? QStringLiteral("广告详情") : webviewTitle_);

    backButton_ = new Button(this);
    backButton_->setObjectName(QStringLiteral("backButton"));
    backButton_->setImage(imageNamed(Look::backImageName()));
    // Passes the back button itself, so the delegate can tell this from the finish link, which
    // passes nullptr.
    connect(backButton_, &QAbstractButton::clicked, this, [this] { clickBackButton(backButton_); });

    closeButton_ = new Button(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setImage(imageNamed(QStringLiteral("icon_close")));
    connect(closeButton_, &QAbstractButton::clicked, this, &QZAdvertisementDetailController::clickCloseButton);

    rightNavBtn_ = new Button(this);
    rightNavBtn_->setObjectName(QStringLiteral("rightNavBtn"));
    rightNavBtn_->setTitleColor(Look::navigationBarButtonTitleColor());
    rightNavBtn_->setFont(Look::navigationBarButtonFont());
    rightNavBtn_->hide(); // until a page asks for it
    connect(rightNavBtn_, &QAbstractButton::clicked, this, &QZAdvertisementDetailController::clickToshare);

    theWebView_ = new WebView(this);
    theWebView_->setObjectName(QStringLiteral("theWebView"));
    theWebView_->setMediaPlaybackRequiresUserAction(false);
    // The delegate is set before the first load, so even the first navigation goes through the
    // link check.
    theWebView_->setDelegate(this);

    customShareSheet_ = new QZShareSheetView(this);
    customShareSheet_->hide();
    connect(customShareSheet_, &QZShareSheetView::platformSelected, this, &QZAdvertisementDetailController::clickSharePlatform);
    // The sheet reports its choice as an int platform type, which clickSharePlatform turns into
    // the share type text.
    connect(customShareSheet_, &QZShareSheetView::cancelled, this, &QZAdvertisementDetailController::clickToRemoveShare);

    layoutViews();
    qCInfo(lcAdPage).noquote() << "advertisement page: loading" << webviewURL_;
    // The link is read only here; setWebviewURL has no effect after the view has loaded.
    theWebView_->loadURL(QUrl(webviewURL_));
}

void QZAdvertisementDetailController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutViews();
}

void QZAdvertisementDetailController::layoutViews()
{
    // Before initializeAppearance none of the child views exist; the title label is used as the
    // sign that all of them have been made.
    if (!titleLabel_)
        return;
    const int w = width();
    titleBackgroundImage_->setGeometry(0, 0, w, kBarHeight);
    const int row = kBarHeight - kStatusBarHeight;
    backButton_->setGeometry(0, kStatusBarHeight, kButtonWidth, row);
    closeButton_->setGeometry(kButtonWidth, kStatusBarHeight, kButtonWidth, row);
    // The share button is its text width plus 16 points, but at least 44: a text width of 60 gives
    // 76.
    const int rightWidth = qMax(kButtonWidth, rightNavBtn_->sizeHint().width() + 16);
    rightNavBtn_->setGeometry(w - rightWidth, kStatusBarHeight, rightWidth, row);
    // Both side margins are the larger of the two left buttons (88) and the right button, so the
    // title stays centred. At a width of 375 with a 76-point right button, the title is 199 wide
    // at x 88.
    const int side = qMax(2 * kButtonWidth, rightWidth);
    titleLabel_->setGeometry(side, kStatusBarHeight, qMax(0, w - 2 * side), row);
    theWebView_->setGeometry(0, kBarHeight, w, qMax(0, height() - kBarHeight));
    if (customShareSheet_ && customShareSheet_->backdrop())
        customShareSheet_->backdrop()->setGeometry(rect());
}

bool QZAdvertisementDetailController::webViewShouldStartLoad(WebView *, const QUrl &url, WebNavigationType,
                                                             bool isMainFrame)
{
    const QString text = url.toString();
    qCInfo(lcAdPage).noquote() << QStringLiteral("返回的url:%1").arg(text);
    // A link counts as a command when one of the words appears anywhere in it, the query included.
    // For app_share and show_share, the host then decides whether anything is done.
    const bool command = text.contains(QLatin1String("app_share")) || text.contains(QLatin1String("ytk_finish"))
        || text.contains(QLatin1String("show_share"));
    if (!command)
        return true;
    if (!isMainFrame) {
        // Commands come from the page itself, never from a frame embedded in it.
        qCInfo(lcAdPage) << "advertisement page: command link from an embedded frame refused";
        return false;
    }
    QPointer<QZAdvertisementDetailController> self(this);
    // The query stays fully encoded, so decodeString decodes the escapes exactly once.
    const QString query = url.query(QUrl::FullyEncoded);
    if (text.contains(QLatin1String("app_share"))) {
        if (hostIs(url, "app_share")) {
            const Params params = getParams(decodeString(query));
            QString type = params.value(QStringLiteral("type"));
            // A missing type shares to WeChat chat.
            if (type.isEmpty())
                type = QStringLiteral("1");
            // After the engine has its answer.
            QMetaObject::invokeMethod(
                this, [self, params, type] { if (self) self->shareWithData(params, type); }, Qt::QueuedConnection);
        }
        // An app_share link whose host is something else is still cancelled, and nothing is
        // shared.
        return false;
    }
    // The app_share check comes first, so a link that contains both words is handled as a share.
    if (text.contains(QLatin1String("ytk_finish"))) {
        // Back to the advertisement as the back button goes, so that its countdown goes on.
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->clickBackButton(nullptr); }, Qt::QueuedConnection);
        return false;
    }
    // "show_share": the page's share data; the link itself is nothing to load.
    if (hostIs(url, "show_share"))
        setWebViewWithParam(getParams(decodeString(query)));
    return false;
}

void QZAdvertisementDetailController::setWebViewWithParam(const Params &params)
{
    show_shareDict_ = params;
    // A separate flag, because a show_share link with no parameters still counts as received; a
    // later link replaces the earlier data.
    hasShowShareDict_ = true;
    if (!rightNavBtn_)
        return;
    // A missing "btn_text" leaves the button with an empty title. The layout runs again because
    // the button's width follows its text.
    rightNavBtn_->setTitle(params.value(QStringLiteral("btn_text")));
    rightNavBtn_->show();
    layoutViews();
}

void QZAdvertisementDetailController::webViewDidStartLoad(WebView *) { loading_.show(); }

void QZAdvertisementDetailController::webViewDidFinishLoad(WebView *)
{
    qCInfo(lcAdPage) << "advertisement page: loaded";
    dismissLoading();
}

void QZAdvertisementDetailController::webViewDidFailLoad(WebView *, const WebLoadError &error)
{
    // Hides the overlay before the cancel check, so it goes away in both cases.
    dismissLoading();
    // A load stopped on purpose (the page closing, a newer load) is no failure to show.
    if (error.cancelled)
        return;
    qCInfo(lcAdPage).noquote() << "advertisement page: load failed" << error.description;
    StatusOverlay::shared().showError(QStringLiteral("加载失败"));
}

void QZAdvertisementDetailController::dismissLoading() { loading_.hide(); }

void QZAdvertisementDetailController::clickBackButton(QAbstractButton *button)
{
    if (closing_)
        return;
    // Set before the delegate runs, so a second back or a finish link during the close does
    // nothing.
    closing_ = true;
    if (auto *d = delegate_.get())
        d->advertisementDetailController(this, button);
    closePage();
}

void QZAdvertisementDetailController::closePage()
{
    if (theWebView_)
        theWebView_->stopLoading();
    dismissLoading();
    qCInfo(lcAdPage) << "advertisement page: closed";
    dismissViewController(true);
}

void QZAdvertisementDetailController::clickCloseButton()
{
    if (closing_)
        return;
    // Closing does not tell the delegate, so the advertisement's countdown never restarts; the
    // root screen replaces both of them.
    closing_ = true;
    if (theWebView_)
        theWebView_->stopLoading();
    dismissLoading();
    PhoneWindow *window = phoneWindow() ? phoneWindow() : PhoneWindow::keyWindow();
    // Without a window, the load is stopped but `closing_` stays set, so the back and close
    // buttons no longer act.
    if (!window)
        return;
    qCInfo(lcAdPage) << "advertisement page: closed, going to the root screen";
    window->setRootViewController(new QZRootController);
}

void QZAdvertisementDetailController::clickToshare()
{
    if (customShareSheet_)
        customShareSheet_->showInView(this);
}

void QZAdvertisementDetailController::clickToRemoveShare()
{
    if (customShareSheet_)
        customShareSheet_->hideSheet();
}

void QZAdvertisementDetailController::clickSharePlatform(int type)
{
    if (!hasShowShareDict_) {
        // Until a show_share link has come, choosing a platform shows this message and shares
        // nothing.
        Public::showErrorMessage(QStringLiteral("网络出现问题，请检查网络稍后再试！"));
        return;
    }
    // The sheet's platform number becomes the share type text: 2 gives "2", which is WeChat
    // moments.
    shareWithData(show_shareDict_, QString::number(type));
}

void QZAdvertisementDetailController::shareWithData(const Params &params, const QString &type)
{
    QZShareTool::shareWithData(params, type, this);
}
