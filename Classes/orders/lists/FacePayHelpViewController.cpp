/*
 * Builds the help page for uploading a payment code: a scroll view holding one generated page of
 * numbered step cards, chosen by helpButtoonTag. The tag must be set before initializeAppearance
 * runs, since the page is built once there. Tag 0 builds the Alipay page, tag 1 the WeChat page,
 * and any other value leaves the scroll view empty.
 */
#include "FacePayHelpViewController.h"

#include "Label.h"
#include "LookValues.h"
#include "PhoneScreen.h"
#include "ScrollView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
struct HelpStep {
    const char *title;
    const char *text;
};

// The instruction page of one payment app: numbered steps on white cards.
QWidget *makeHelpView(const QString &objectName, const QString &heading, const QList<HelpStep> &steps, double width,
                      double height)
{
    // Made without a parent; the caller moves it into the scroll view.
    auto *view = new QWidget;
    view->setObjectName(objectName);
    view->resize(int(width), int(height));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(15, 20, 15, 20);
    layout->setSpacing(14);
    auto *title = new Label(heading, view);
    title->setFont(Look::boldFont(18));
    title->setWordWrap(true);
    layout->addWidget(title);
    // Steps are numbered from 1 in the order given.
    int number = 1;
    for (const HelpStep &step : steps) {
        auto *card = new QWidget(view);
        card->setAutoFillBackground(true);
        QPalette palette = card->palette();
        palette.setColor(QPalette::Window, Qt::white);
        card->setPalette(palette);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(14, 12, 14, 12);
        cardLayout->setSpacing(6);
        auto *stepTitle = new Label(QStringLiteral("%1. %2").arg(number++).arg(QString::fromUtf8(step.title)), card);
        stepTitle->setFont(Look::boldFont(15));
        QPalette accent = stepTitle->palette();
        accent.setColor(QPalette::WindowText, Look::accentBlue());
        stepTitle->setPalette(accent);
        auto *text = new Label(QString::fromUtf8(step.text), card);
        text->setFont(Look::font(14));
        text->setWordWrap(true);
        QPalette grey = text->palette();
        grey.setColor(QPalette::WindowText, Look::grey(102));
        text->setPalette(grey);
        cardLayout->addWidget(stepTitle);
        cardLayout->addWidget(text);
        layout->addWidget(card);
    }
    // The trailing stretch keeps the cards at the top when the view is taller than its content.
    layout->addStretch(1);
    return view;
}
} // namespace

FacePayHelpViewController::FacePayHelpViewController() { setObjectName(QStringLiteral("facePayHelpController")); }

void FacePayHelpViewController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("使用说明"));
    const PhoneScreen &screen = PhoneScreen::main();
    scrollView_ = new ScrollView(this);
    scrollView_->setObjectName(QStringLiteral("helpScrollView"));
    scrollView_->setGeometry(0, 0, screen.width(), screen.height() - 64);
    QWidget *help = nullptr;
    double height = 0;
    // Each page's height is a fixed constant, not measured from its cards, so changing the steps
    // may call for a new height.
    if (helpButtoonTag_ == 0) {
        height = kAlipayHelpHeight;
        help = makeHelpView(QStringLiteral("FacePayAlipayHelpView"), QStringLiteral("支付宝收款码的获取与上传"),
                            {{"打开支付宝", "在手机上打开支付宝，点击首页的“收钱”。"},
                             {"保存收款码", "在收钱页面点击“保存图片”，收款二维码会保存到手机相册。"},
                             {"上传收款码", "回到本页，点击“上传收款码”，选择“从图库中选取”，选中刚才保存的收款码图片。"},
                             {"让乘客扫码", "乘客付款时，打开“当面付”的支付宝页，请乘客用支付宝扫描收款码付款给您。"},
                             {"确认到账", "请在支付宝中确认款项到账后再结束行程。"}},
                            screen.width(), height);
    } else if (helpButtoonTag_ == 1) {
        height = kWXpayHelpHeight;
        help = makeHelpView(QStringLiteral("FacePayWXpayHelpView"), QStringLiteral("微信收款码的获取与上传"),
                            {{"打开微信", "在手机上打开微信，点击右上角“+”，选择“收付款”。"},
                             {"保存收款码", "点击“二维码收款”，再点击“保存收款码”，图片会保存到手机相册。"},
                             {"上传收款码", "回到本页，切换到微信页，点击“上传收款码”，选择“从图库中选取”并选中该图片。"},
                             {"让乘客扫码", "乘客付款时，打开“当面付”的微信页，请乘客用微信扫一扫付款给您。"}},
                            screen.width(), height);
    }
    if (help) {
        // A reparented widget stays hidden until shown, hence the show() after setParent.
        help->setParent(scrollView_->contentView());
        help->setGeometry(0, 0, screen.width(), int(height));
        help->show();
    }
    // With no page, the content size is 0 by 0, so nothing scrolls.
    scrollView_->setContentSize(QSizeF(help ? screen.width() : 0, height));
    scrollView_->show();
}

void FacePayHelpViewController::viewDidLayoutSubviews()
{
    // Follows the controller's height but never goes beyond the screen height less 64, the height
    // set in initializeAppearance.
    if (scrollView_)
        scrollView_->resize(width(), std::min(height(), PhoneScreen::main().height() - 64));
}
