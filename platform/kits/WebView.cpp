#include "WebView.h"

#include "Label.h"
#include "Touch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QFile>
#include <QLabel>
#include <QLineF>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPluginLoader>
#include <QPointer>
#include <QStringList>
#include <QWheelEvent>
#include <algorithm>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcWebView, "ouxun.webview", QtInfoMsg)

namespace {
// Where the build puts the plugin; beside the executable is tried too.
QString pluginPath()
{
    const QString configured = qEnvironmentVariable("OUXUN_WEBENGINE_PLUGIN");
    if (!configured.isEmpty())
        return configured;
    const QString besides = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libouxun_webengine.so"));
    if (QFile::exists(besides))
        return besides;
    return QStringLiteral(OUXUN_WEBENGINE_PLUGIN);
}

WebEngineFactory *loadedFactory = nullptr;

// What the engine says on the terminal as it starts (its graphics and sandbox set-up): nothing the
// driver or the log reader can act on.
QtMessageHandler previousHandler = nullptr;
void quietEngineStartup(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QStringList startup{QStringLiteral("Sandboxing disabled by user."),
                                     QStringLiteral("No suitable graphics backend found"),
                                     QStringLiteral("WebEngineContext used before QtWebEngineCore::initialize()")};
    const bool fromEngine = !context.category || qstrcmp(context.category, "default") == 0;
    if (fromEngine && (type == QtInfoMsg || type == QtWarningMsg)) {
        for (const QString &line : startup) {
            if (message.startsWith(line))
                return;
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The engine loaded with the first web view needs shared OpenGL contexts, which can only be asked
// for before the application object exists: asked for here, as the program starts.
const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// A phone shows a thin scroll bar over a page only while it scrolls, not the desktop's bar beside
// it: the engine's overlay scroll bars, asked for on its command line before it starts (added to a
// list of features given there, since the engine reads only the last such list).
void askForOverlayScrollbars()
{
    const QByteArray feature = "OverlayScrollbar";
    const QByteArray key = "--enable-features=";
    QByteArrayList flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    flags.removeAll(QByteArray());
    qsizetype features = -1;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        if (flags.at(i).startsWith(key))
            features = i;
    }
    if (features < 0)
        flags.append(key + feature);
    else if (!flags.at(features).mid(key.size()).split(',').contains(feature))
        flags[features] += (flags.at(features).size() > key.size() ? "," : "") + feature;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
}

WebEngineFactory *factory()
{
    static bool tried = false;
    if (tried)
        return loadedFactory;
    tried = true;
    askForOverlayScrollbars();
    QPluginLoader loader(pluginPath());
    // The engine stays for the life of the process: its pages and profile outlive any one view.
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    loadedFactory = qobject_cast<WebEngineFactory *>(loader.instance());
    if (!loadedFactory)
        qCWarning(lcWebView).noquote() << "web engine not loaded:" << loader.errorString();
    return loadedFactory;
}
} // namespace

void WebView::prepareProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine reports its start-up (graphics, parameters, sandbox) on the terminal; only when
    // asked (OUXUN_WEB_LOG=1, or QT_LOGGING_RULES for its category, which wins over this).
    // Once only: a second handler would pass on to itself.
    static bool quiet = false;
    if (!quiet && qEnvironmentVariableIntValue("OUXUN_WEB_LOG") == 0) {
        quiet = true;
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
        previousHandler = qInstallMessageHandler(quietEngineStartup);
    }
    if (::geteuid() != 0)
        return;
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.trimmed() + " --disable-gpu").trimmed());
}

bool WebView::engineLoaded() { return loadedFactory != nullptr; }

bool WebView::canGoBack() const { return engine_ && engine_->canGoBack(); }

void WebView::goBack()
{
    if (engine_)
        engine_->goBack();
}

WebView::WebView(QWidget *parent) : QWidget(parent)
{
    if (WebEngineFactory *engines = factory()) {
        engine_ = engines->createView(this, this);
        engine_->setMediaPlaybackRequiresUserAction(false);
        engine_->widget()->setGeometry(rect());
        // The engine draws into widgets of its own below its view, made and replaced as pages
        // come: the finger is watched on its way to any of them.
        qApp->installEventFilter(this);
    } else {
        // Without its engine the page cannot show; say so where it would be.
        auto *label = new Label(QStringLiteral("网页无法打开"), this);
        label->setAlignment(Qt::AlignCenter);
        unavailable_ = label;
    }
}

WebView::~WebView()
{
    // The engine goes first, while this host can still hear what it says on its way out.
    if (engine_) {
        QWidget *widget = engine_->widget();
        engine_ = nullptr;
        delete widget;
    }
}

void WebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (QWidget *inner = engine_ ? engine_->widget() : unavailable_)
        inner->setGeometry(rect());
}

QWidget *WebView::engineWidget() const { return engine_ ? engine_->widget() : nullptr; }

bool WebView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (replaying_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *engine = engineWidget();
    if (!widget || !engine || !(widget == engine || engine->isAncestorOf(widget)))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The engine sees the finger only as a click or as scrolling: pressed and moved on its own, it
    // would select text.
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        touched_ = widget;
        touchedAt_ = mouse->position();
        touchedGlobal_ = lastGlobal_ = mouse->globalPosition();
        touchedTime_ = mouse->timestamp();
        scrolling_ = false;
        return true;
    }
    if (!touched_)
        return false;
    const QPointF global = mouse->globalPosition();
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton)) {
            touched_ = nullptr;
            return false;
        }
        if (!scrolling_ && QLineF(touchedGlobal_, global).length() <= Touch::kTapSlop)
            return true;
        scrolling_ = true;
        // The page follows the finger: a wheel turn of the finger's own move, given to the engine
        // where the finger is, so the part of the page under it scrolls. The engine reads the turn
        // in notches of 120, each the desktop's lines of 20 points.
        const QPointF step = global - lastGlobal_;
        const double perPoint = 120.0 / (20.0 * std::max(1, QGuiApplication::styleHints()->wheelScrollLines()));
        const QPoint angle = (step * perPoint).toPoint();
        if (!angle.isNull()) {
            lastGlobal_ += QPointF(angle) / perPoint;
            QWheelEvent wheel(touched_->mapFromGlobal(global), global, step.toPoint(), angle, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            replaying_ = true;
            QCoreApplication::sendEvent(touched_, &wheel);
            replaying_ = false;
        }
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    QPointer<QWidget> target = std::exchange(touched_, nullptr);
    if (scrolling_ || !target)
        return true;
    // A tap: the press held back, then the lift, where and when they happened. The engine counts
    // presses close in time and place as one double or triple click, which selects words: a press
    // without its time would be close in time to every earlier one.
    QMouseEvent press(QEvent::MouseButtonPress, touchedAt_, touchedGlobal_, Qt::LeftButton, Qt::LeftButton,
                      mouse->modifiers());
    press.setTimestamp(touchedTime_);
    QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(global), global, Qt::LeftButton,
                        Qt::NoButton, mouse->modifiers());
    release.setTimestamp(mouse->timestamp());
    replaying_ = true;
    QCoreApplication::sendEvent(target, &press);
    if (target)
        QCoreApplication::sendEvent(target, &release);
    replaying_ = false;
    return true;
}

void WebView::loadURL(const QUrl &url)
{
    if (engine_) {
        engine_->load(url);
        return;
    }
    // Reported as the phone reports a page that cannot be reached.
    QPointer<WebView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            WebLoadError error;
            error.code = -1;
            error.description = QStringLiteral("web engine not available");
            self->engineDidStartLoad();
            if (self)
                self->engineDidFailLoad(error);
        },
        Qt::QueuedConnection);
}

void WebView::stopLoading()
{
    if (engine_)
        engine_->stop();
}

QUrl WebView::url() const { return engine_ ? engine_->url() : QUrl(); }

QString WebView::title() const { return engine_ ? engine_->title() : QString(); }

void WebView::setMediaPlaybackRequiresUserAction(bool required)
{
    if (engine_)
        engine_->setMediaPlaybackRequiresUserAction(required);
}

void WebView::runJavaScript(const QString &script)
{
    if (engine_)
        engine_->runJavaScript(script);
}

bool WebView::engineShouldStartLoad(const QUrl &url, WebNavigationType type, bool isMainFrame)
{
    return !delegate_ || delegate_->webViewShouldStartLoad(this, url, type, isMainFrame);
}

void WebView::engineNavigationRefused(const QUrl &url, WebNavigationType type, bool isMainFrame)
{
    emit navigationRefused(url, type, isMainFrame);
}

void WebView::engineDidStartLoad()
{
    loading_ = true;
    QPointer<WebView> self(this);
    if (delegate_)
        delegate_->webViewDidStartLoad(this);
    if (self)
        emit didStartLoad();
}

void WebView::engineDidFinishLoad()
{
    loading_ = false;
    QPointer<WebView> self(this);
    if (delegate_)
        delegate_->webViewDidFinishLoad(this);
    if (self)
        emit didFinishLoad();
}

void WebView::engineDidFailLoad(const WebLoadError &error)
{
    loading_ = false;
    QPointer<WebView> self(this);
    if (delegate_)
        delegate_->webViewDidFailLoad(this, error);
    if (self)
        emit didFailLoad(error);
}
