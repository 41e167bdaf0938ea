// Web pages are drawn at the phone screen's scale, as the widgets beside them are: the page sees
// the screen's pixel ratio, and a line half a point wide is one sharp pixel of the screen's picture,
// not a smudge scaled up from a page drawn at one pixel a point. The process is prepared as the
// app's main() prepares it.
#include "LoopbackHttpServer.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "UiTest.h"
#include "ViewController.h"
#include "WebView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QtTest>
#include <memory>

namespace {
// A white page titled with its pixel ratio, with a black bar half a point wide at x 20.5 from y 10
// to 50 (points), and a line of text to hold beside the same text drawn natively.
const QByteArray kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>html,body{margin:0;background:#fff}#bar{position:absolute;left:20.5px;top:10px;width:0.5px;height:40px;background:#000}
#words{position:absolute;left:40px;top:20px;font-size:15px;color:#333}</style>
</head><body><div id="bar"></div><div id="words">常见问题 Questions 12:30</div><script>document.title = String(window.devicePixelRatio);</script></body></html>)";
} // namespace

class WebScaleTest : public QObject {
    Q_OBJECT
private slots:
    void pageIsDrawnAtTheScreensScale();
};

void WebScaleTest::pageIsDrawnAtTheScreensScale()
{
    const double scale = PhoneScreen::main().scale();
    QCOMPARE(scale, 2.0);
    LoopbackHttpServer server;
    server.reply = kPage;
    server.contentType = "text/html; charset=utf-8";
    PhoneWindow window;
    QVERIFY(UiTest::showWindow(&window));
    auto *root = new ViewController;
    window.setRootViewController(root);
    auto *view = new WebView(root);
    view->setGeometry(0, 0, 375, 100);
    // The native text beside the page, for the picture.
    auto *native = new QLabel(QStringLiteral("常见问题 Questions 12:30"), root);
    native->setGeometry(40, 110, 300, 30);
    QFont font = native->font();
    font.setPixelSize(15);
    native->setFont(font);
    native->show();
    view->show();
    QSignalSpy finished(view, &WebView::didFinishLoad);
    view->loadURL(server.url(QStringLiteral("/page.html")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString::number(scale), 10000);
    QVERIFY(UiTest::waitForPaint(view));

    // In the picture: x 20.5 to 21 points is pixel column 41 at scale 2, black; its neighbours are
    // white.
    const int y = int(30 * scale);
    QVERIFY(QTest::qWaitFor([&] { return qGray(window.snapshot().pixel(41, y)) < 60; }, 5000));
    const QImage shown = window.snapshot();
    QVERIFY2(qGray(shown.pixel(41, y)) < 60, qPrintable(QString::number(qGray(shown.pixel(41, y)))));
    QVERIFY2(qGray(shown.pixel(40, y)) > 200, qPrintable(QString::number(qGray(shown.pixel(40, y)))));
    QVERIFY2(qGray(shown.pixel(42, y)) > 200, qPrintable(QString::number(qGray(shown.pixel(42, y)))));
    UiTest::saveScreenshot(&window, QStringLiteral("web-scale"));
}

int main(int argc, char **argv)
{
    qputenv("OUXUN_SCREEN", "375x667@2");
    PhoneScreen::prepareProcess();
    WebView::prepareProcess();
    QApplication app(argc, argv);
    WebScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webscale.moc"
