// The web view: the navigation hook (address, kind, main-frame flag, refusal), the load reports,
// and addresses that are no web addresses, which never reach the desktop.
#include "WebView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>
#include <QtTest>

#include <unistd.h>

namespace {
// What prepareProcess() did to a root process with nothing set, and to one with flags of its own.
QByteArray preparedSandbox, preparedFlags, preparedOwnFlags;

void checkPrepareProcess()
{
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    WebView::prepareProcess();
    preparedSandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    preparedFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    WebView::prepareProcess();
    preparedOwnFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!sandbox.isNull())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isNull() ? preparedFlags : flags);
}

struct Navigation {
    QUrl url;
    WebNavigationType type;
    bool mainFrame;
};
} // namespace

// Records what the view tells its delegate, and refuses what it is told to.
class Recorder : public WebViewDelegate {
public:
    QList<Navigation> navigations;
    QStringList refuse; // parts of addresses to refuse
    int started = 0, finished = 0;
    QList<WebLoadError> failures;

    bool webViewShouldStartLoad(WebView *, const QUrl &url, WebNavigationType type, bool isMainFrame) override
    {
        navigations.append({url, type, isMainFrame});
        for (const QString &part : std::as_const(refuse))
            if (url.toString().contains(part))
                return false;
        return true;
    }
    void webViewDidStartLoad(WebView *) override { ++started; }
    void webViewDidFinishLoad(WebView *) override { ++finished; }
    void webViewDidFailLoad(WebView *, const WebLoadError &error) override { failures.append(error); }
    int ended() const { return finished + int(failures.size()); }
};

// Whatever reaches the desktop for the schemes of the test links.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class WebViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void prepareProcessSwitchesTheSandboxAndGpuOffForRoot();
    void hookSeesEveryNavigationWithItsKindAndFrame();
    void refusedNavigationIsNoLoad();
    void commandLinksReachTheHookAndNeverTheDesktop_data();
    void commandLinksReachTheHookAndNeverTheDesktop();
    void newWindowLinkLoadsInTheSameView();
    void failedAndStoppedLoads();
    void commandLinkWhileThePageIsStillLoading();
    void fingerDragScrollsThePageAndATapClicks_data();
    void fingerDragScrollsThePageAndATapClicks();
    void tapAgainAtTheSamePlaceIsANewClick();
    void scrollBarTakesNoRoomAndLeavesAPageAtRest();

private:
    QUrl page(const QString &name) const { return QUrl::fromLocalFile(dir_.filePath(name)); }
    void write(const QString &name, const QByteArray &html);
    void loadIndex();
    void run(const QString &script);
    // The engine's own view inside the web view, which the plugin made.
    QWebEngineView *engine() const { return qobject_cast<QWebEngineView *>(view_->engineWidget()); }
    void waitForEngineEnd(const QUrl &url);
    // What a script in the page gives (an invalid value when the page did not answer).
    QVariant pageValue(const QString &script) const;
    double pageScrollY() const;

    QTemporaryDir dir_;
    DesktopRecorder desktop_;
    std::unique_ptr<WebView> view_;
    Recorder recorder_;
    QList<QUrl> engineEnded_;
};

void WebViewTest::initTestCase()
{
    for (const char *scheme : {"ouxun", "tel", "weixin"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop_, "open");
    write(QStringLiteral("index.html"),
          "<html><body>"
          "<a id=next href='second.html'>next</a>"
          "<a id=refused href='refuse-me.html'>refused</a>"
          "<a id=share href=\"ouxun://app_share?{type:'1',title:'A'}\">share</a>"
          "<a id=call href='tel:10086'>call</a>"
          "<a id=blank target=_blank href='second.html?blank'>blank</a>"
          "<iframe id=frame src='frame.html'></iframe>"
          "</body></html>");
    write(QStringLiteral("second.html"), "<html><body>second</body></html>");
    QByteArray text;
    for (int i = 0; i < 80; ++i)
        text += "<p>Paragraph " + QByteArray::number(i) + " of the service agreement, a line of words to select.</p>";
    write(QStringLiteral("long.html"), "<html><body style='font-size:18px'><a id=next href='second.html'"
                                       " style='display:block;height:80px'>next</a>" + text + "</body></html>");
    write(QStringLiteral("refuse-me.html"), "<html><body>allowed after all</body></html>");
    write(QStringLiteral("frame.html"), "<html><body><a id=inner href='ouxun://app_share?{type:3}'>inner</a></body></html>");
}

void WebViewTest::cleanupTestCase()
{
    for (const char *scheme : {"ouxun", "tel", "weixin"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void WebViewTest::init()
{
    view_ = std::make_unique<WebView>();
    view_->resize(375, 667);
    view_->setDelegate(&recorder_);
    recorder_ = Recorder();
    engineEnded_.clear();
    QVERIFY(engine());
    connect(engine()->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            engineEnded_ << info.url();
    });
    view_->show();
}

void WebViewTest::cleanup()
{
    view_.reset();
    QVERIFY(desktop_.opened.isEmpty());
}

void WebViewTest::write(const QString &name, const QByteArray &html)
{
    QFile file(dir_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(html);
}

void WebViewTest::loadIndex()
{
    view_->loadURL(page(QStringLiteral("index.html")));
    QTRY_COMPARE(recorder_.finished, 1);
}

void WebViewTest::run(const QString &script) { view_->runJavaScript(script); }

void WebViewTest::fingerDragScrollsThePageAndATapClicks_data()
{
    QTest::addColumn<int>("moves");  // over 300 points up the page
    QTest::newRow("slow") << 30;
    QTest::newRow("fast") << 3;
}

// A finger's drag on a page scrolls it, as on the phone, and selects no text on the way; a tap,
// a finger that stayed put, still follows a link.
void WebViewTest::fingerDragScrollsThePageAndATapClicks()
{
    QFETCH(int, moves);
    view_->loadURL(page(QStringLiteral("long.html")));
    QTRY_COMPARE(recorder_.finished, 1);
    QWebEnginePage *web = engine()->page();
    QTRY_VERIFY(web->contentsSize().height() > 2000);
    QWindow *window = view_->windowHandle();
    QVERIFY(window);
    const QPoint from(180, 600);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= moves; ++i)
        QTest::mouseMove(window, from - QPoint(0, 300 * i / moves));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from - QPoint(0, 300));
    // As far as the finger went, give or take a point of rounding.
    QTRY_VERIFY(web->scrollPosition().y() >= 297);
    const double dragged = web->scrollPosition().y();
    QVERIFY(dragged <= 303);
    QVERIFY(!web->hasSelection());

    // The engine tells where its compositor has scrolled; the page itself takes the finger's scroll
    // a frame or more later, and adds what it still has to take onto a script's scroll. The script
    // scrolls back once the page has the whole drag.
    QTRY_VERIFY(qAbs(pageScrollY() - dragged) < 1);
    run(QStringLiteral("window.scrollTo(0, 0)"));
    QTRY_VERIFY(web->scrollPosition().y() < 1);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
    QTRY_COMPARE(recorder_.finished, 2);
    QCOMPARE(view_->url(), page(QStringLiteral("second.html")));
}

// A finger that taps the text of a page where it tapped a while before makes a click of its own,
// not the second click of a double click that selects a word.
void WebViewTest::tapAgainAtTheSamePlaceIsANewClick()
{
    view_->loadURL(page(QStringLiteral("long.html")));
    QTRY_COMPARE(recorder_.finished, 1);
    QTRY_VERIFY(engine()->page()->contentsSize().height() > 2000);
    run(QStringLiteral("window.clicks = []; document.addEventListener('click', e => clicks.push(e.detail));"));
    QTRY_COMPARE(pageValue(QStringLiteral("window.clicks.length")).toInt(), 0);
    QWindow *window = view_->windowHandle();
    QVERIFY(window);
    const QPoint words(120, 400); // on a paragraph
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, words);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, words, 2000);
    // Each click with its count of clicks in a row.
    QTRY_COMPARE(pageValue(QStringLiteral("window.clicks.join(' ')")).toString(), QStringLiteral("1 1"));
    QCOMPARE(pageValue(QStringLiteral("window.getSelection().toString()")).toString(), QString());
}

// As on the phone, a page's scroll bar is a thin mark over the page while it scrolls: it takes no
// room from the page, and a page at rest shows none at its edge.
void WebViewTest::scrollBarTakesNoRoomAndLeavesAPageAtRest()
{
    view_->loadURL(page(QStringLiteral("long.html")));
    QTRY_COMPARE(recorder_.finished, 1);
    QTRY_VERIFY(engine()->page()->contentsSize().height() > 2000);
    QCOMPARE(pageValue(QStringLiteral("window.innerWidth - document.documentElement.clientWidth")).toInt(), 0);
    // Once the page's text is painted, the right edge beyond the body's margin is the page's white
    // (the mark shown as the page appears has gone).
    auto edgeIsBlank = [this] {
        const QImage picture = engine()->grab().toImage();
        bool painted = false;
        for (int y = 0; y < picture.height() && !painted; ++y)
            painted = picture.pixel(20, y) != qRgb(255, 255, 255);
        if (!painted)
            return false;
        for (int x = picture.width() - 6; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y)
                if (picture.pixel(x, y) != qRgb(255, 255, 255))
                    return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(edgeIsBlank(), 10000);
}

// The engine's own end of a load, which comes after everything the view reports for it.
void WebViewTest::waitForEngineEnd(const QUrl &url) { QTRY_VERIFY(engineEnded_.contains(url)); }

QVariant WebViewTest::pageValue(const QString &script) const
{
    auto answer = std::make_shared<QVariant>();
    engine()->page()->runJavaScript(script, [answer](const QVariant &value) { *answer = value; });
    if (!QTest::qWaitFor([answer] { return answer->isValid(); }, 5000))
        return {};
    return *answer;
}

// Where the page is scrolled as its own script sees it (-1 when the page did not answer).
double WebViewTest::pageScrollY() const
{
    const QVariant y = pageValue(QStringLiteral("window.scrollY"));
    return y.isValid() ? y.toDouble() : -1;
}

void WebViewTest::prepareProcessSwitchesTheSandboxAndGpuOffForRoot()
{
    if (::geteuid() != 0)
        QSKIP("only a root process changes its environment");
    QCOMPARE(preparedSandbox, QByteArray("1"));
    QCOMPARE(preparedFlags, QByteArray("--disable-gpu"));
    QCOMPARE(preparedOwnFlags, QByteArray("--no-sandbox --disable-gpu")); // nothing added twice
}

void WebViewTest::hookSeesEveryNavigationWithItsKindAndFrame()
{
    loadIndex();
    QCOMPARE(recorder_.started, 1);
    QTRY_COMPARE(recorder_.navigations.size(), 2);
    QCOMPARE(recorder_.navigations[0].url, page(QStringLiteral("index.html")));
    QCOMPARE(recorder_.navigations[0].type, WebNavigationType::Typed);
    QVERIFY(recorder_.navigations[0].mainFrame);
    QCOMPARE(recorder_.navigations[1].url, page(QStringLiteral("frame.html")));
    QVERIFY(!recorder_.navigations[1].mainFrame);

    run(QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE(recorder_.finished, 2);
    QCOMPARE(recorder_.navigations.size(), 3);
    QCOMPARE(recorder_.navigations[2].url, page(QStringLiteral("second.html")));
    QCOMPARE(recorder_.navigations[2].type, WebNavigationType::LinkClicked);
    QVERIFY(recorder_.navigations[2].mainFrame);
    QCOMPARE(recorder_.started, 2);
    QCOMPARE(recorder_.failures.size(), 0);
    QCOMPARE(view_->url(), page(QStringLiteral("second.html")));
}

void WebViewTest::refusedNavigationIsNoLoad()
{
    recorder_.refuse << QStringLiteral("refuse-me");
    loadIndex();
    QSignalSpy refused(view_.get(), &WebView::navigationRefused);
    run(QStringLiteral("document.getElementById('refused').click()"));
    waitForEngineEnd(page(QStringLiteral("refuse-me.html")));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(recorder_.started, 1);
    QCOMPARE(recorder_.ended(), 1);
    QCOMPARE(view_->url(), page(QStringLiteral("index.html")));

    // The same address, once allowed, loads as usual.
    recorder_.refuse.clear();
    run(QStringLiteral("document.getElementById('refused').click()"));
    QTRY_COMPARE(recorder_.ended(), 2);
    QCOMPARE(recorder_.started, 2);
    QCOMPARE(recorder_.failures.size(), 0);
}

void WebViewTest::commandLinksReachTheHookAndNeverTheDesktop_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("allow"); // what the delegate answers: even "yes" keeps it here
    const QString share = QStringLiteral("ouxun://app_share?%7Btype:'1',title:'A'%7D");
    QTest::newRow("link") << "document.getElementById('share').click()" << share << int(WebNavigationType::LinkClicked) << true << false;
    QTest::newRow("link allowed") << "document.getElementById('share').click()" << share << int(WebNavigationType::LinkClicked) << true << true;
    QTest::newRow("script, no tap") << "location.href='ouxun://show_share?btn_text:share'" << "ouxun://show_share?btn_text:share"
                                    << -1 << true << true;
    QTest::newRow("telephone") << "document.getElementById('call').click()" << "tel:10086" << int(WebNavigationType::LinkClicked)
                               << true << true;
    QTest::newRow("embedded frame") << "document.getElementById('frame').contentDocument.getElementById('inner').click()"
                                    << "ouxun://app_share?%7Btype:3%7D" << int(WebNavigationType::LinkClicked) << false << true;
    QTest::newRow("another app") << "location.href='weixin://dl/moments'" << "weixin://dl/moments" << -1 << true << true;
}

void WebViewTest::commandLinksReachTheHookAndNeverTheDesktop()
{
    QFETCH(QString, script);
    QFETCH(QString, url);
    QFETCH(int, type);
    QFETCH(bool, mainFrame);
    QFETCH(bool, allow);
    if (!allow)
        recorder_.refuse << QStringLiteral("app_share");
    loadIndex();
    const int before = int(recorder_.navigations.size());
    QSignalSpy refused(view_.get(), &WebView::navigationRefused);
    run(script);
    QTRY_COMPARE(refused.size(), 1);
    QCOMPARE(recorder_.navigations.size(), before + 1);
    const Navigation seen = recorder_.navigations.last();
    // The engine escapes some characters of the query ("'" becomes %27): compare decoded.
    QCOMPARE(QUrl::fromPercentEncoding(seen.url.toEncoded()), QUrl::fromPercentEncoding(QUrl(url).toEncoded()));
    QCOMPARE(seen.mainFrame, mainFrame);
    if (type >= 0)
        QCOMPARE(int(seen.type), type);
    if (mainFrame)
        waitForEngineEnd(seen.url);
    QCOMPARE(recorder_.started, 1); // no load to report
    QCOMPARE(recorder_.ended(), 1);
    QCOMPARE(view_->url(), page(QStringLiteral("index.html")));
    QVERIFY(desktop_.opened.isEmpty());
}

void WebViewTest::newWindowLinkLoadsInTheSameView()
{
    loadIndex();
    const int before = int(recorder_.navigations.size());
    run(QStringLiteral("document.getElementById('blank').click()"));
    QTRY_COMPARE(recorder_.finished, 2);
    QCOMPARE(recorder_.navigations.size(), before + 1); // shown to the hook once
    const Navigation seen = recorder_.navigations.last();
    QCOMPARE(seen.url.fileName(), QStringLiteral("second.html"));
    QCOMPARE(seen.type, WebNavigationType::LinkClicked);
    QVERIFY(seen.mainFrame);
    QCOMPARE(view_->url().fileName(), QStringLiteral("second.html"));

    recorder_.refuse << QStringLiteral("blank");
    run(QStringLiteral("history.back()"));
    QTRY_COMPARE(recorder_.finished, 3);
    QSignalSpy refused(view_.get(), &WebView::navigationRefused);
    run(QStringLiteral("document.getElementById('blank').click()"));
    QTRY_COMPARE(refused.size(), 1);
    QCOMPARE(view_->url(), page(QStringLiteral("index.html")));
}

void WebViewTest::failedAndStoppedLoads()
{
    // Refused: a port nobody listens on.
    quint16 closed = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    view_->loadURL(QUrl(QStringLiteral("http://127.0.0.1:%1/ad.html").arg(closed)));
    QTRY_COMPARE(recorder_.failures.size(), 1);
    QCOMPARE(recorder_.started, 1);
    QVERIFY(!recorder_.failures[0].cancelled);
    QVERIFY(recorder_.failures[0].code != 0);
    QVERIFY(!view_->isLoading());

    // A server that never answers, and the driver closes the page meanwhile.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> kept;
    connect(&silent, &QTcpServer::newConnection, this, [&] { kept << silent.nextPendingConnection(); });
    view_->loadURL(QUrl(QStringLiteral("http://127.0.0.1:%1/slow.html").arg(silent.serverPort())));
    QTRY_COMPARE(recorder_.started, 2);
    QTRY_VERIFY(!kept.isEmpty());
    QVERIFY(view_->isLoading());
    view_->stopLoading();
    QTRY_COMPARE(recorder_.failures.size(), 2);
    QVERIFY(recorder_.failures[1].cancelled);
    QCOMPARE(recorder_.failures[1].code, -999);
    QCOMPARE(recorder_.finished, 0);
}

void WebViewTest::commandLinkWhileThePageIsStillLoading()
{
    // The page asks for its share button at once, while its picture is still on its way.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QPointer<QTcpSocket>> waiting;
    const QByteArray html = "<html><body><img src='/banner.png'>"
                            "<script>location.href='ouxun://show_share?btn_text:share';</script></body></html>";
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [&, s] {
            const QByteArray request = s->readAll();
            if (request.startsWith("GET /eager.html")) {
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(html.size())
                         + "\r\nConnection: close\r\n\r\n" + html);
                s->disconnectFromHost();
            } else {
                waiting << s; // the picture: held
            }
        });
    });
    QSignalSpy refused(view_.get(), &WebView::navigationRefused);
    const QUrl eager(QStringLiteral("http://127.0.0.1:%1/eager.html").arg(server.serverPort()));
    view_->loadURL(eager);
    QTRY_COMPARE(refused.size(), 1);
    QTRY_VERIFY(!waiting.isEmpty());
    QCOMPARE(recorder_.ended(), 0);
    for (const QPointer<QTcpSocket> &s : std::as_const(waiting)) {
        if (s) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        }
    }
    QTRY_COMPARE(recorder_.ended(), 1);
    QCOMPARE(recorder_.started, 1);
    QCOMPARE(recorder_.finished, 1); // the page itself loaded
    QCOMPARE(view_->url(), eager);
}

int main(int argc, char **argv)
{
    checkPrepareProcess();
    QApplication app(argc, argv);
    WebViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webview.moc"
