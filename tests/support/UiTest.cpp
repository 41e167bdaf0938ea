/*
 * Drives a PhoneWindow from tests the way a finger and an input method would. Lookups find widgets
 * by object name, button text or form tag. Taps, drags and wheel turns go to the top window's
 * native handle at window coordinates, so whatever lies on top receives them. Text reaches the
 * focused widget as an input-method commit. The timed drag moves a ManualClock between mouse
 * moves, so gesture code sees time pass. The rest save screenshots and a large JPEG, wait for
 * painting, flush deferred deletes and add screen-size rows to data tables.
 */
#include "UiTest.h"

#include "Clock.h"
#include "Images.h"
#include "Keyboard.h"
#include "PhoneWindow.h"
#include "TableView.h"
#include "TextField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

namespace UiTest {

bool showWindow(PhoneWindow *window)
{
    // Activation is only requested once the window is exposed. The result is false if either wait
    // times out.
    window->makeKeyAndVisible();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QWidget *find(QWidget *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    // Visible matches win over hidden ones, so a hidden widget of the same name earlier in the
    // tree does not shadow a visible one. A hidden match is still returned when nothing visible
    // has the name.
    const auto all = root->findChildren<QWidget *>(objectName);
    for (QWidget *w : all) {
        if (w->isVisible())
            return w;
    }
    return all.isEmpty() ? nullptr : all.first();
}

QAbstractButton *findButton(QWidget *root, const QString &text)
{
    if (!root)
        return nullptr;
    const auto all = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : all) {
        if (b->isVisible() && b->text() == text)
            return b;
    }
    return nullptr;
}

namespace {
QWindow *handleOf(QWidget *widget)
{
    QWidget *top = widget->window();
    return top ? top->windowHandle() : nullptr;
}
} // namespace

TextField *formField(TableView *table, int row)
{
    TableViewCell *cell = table->cellForRowAtIndexPath(IndexPath(0, row));
    if (!cell)
        return nullptr;
    // A cell can hold more than one TextField; the row's own is the one tagged row + 10, e.g. tag
    // 12 for row 2.
    for (TextField *field : cell->findChildren<TextField *>())
        if (field->tag() == row + 10)
            return field;
    return nullptr;
}

bool click(QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    QWidget *top = widget->window();
    QWindow *handle = handleOf(widget);
    if (!handle)
        return false;
    // The hit test uses the same window coordinates the click will use. childAt returns the
    // deepest widget there, so landing on one of the widget's own children (a label inside a
    // button) still counts as a hit.
    const QPoint at = widget->mapTo(top, widget->rect().center());
    QWidget *hit = top->childAt(at);
    if (hit != widget && !widget->isAncestorOf(hit))
        return false;
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

void clickAt(PhoneWindow *window, const QPoint &point)
{
    if (QWindow *handle = window->windowHandle())
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, point);
}

void drag(PhoneWindow *window, const QPoint &from, const QPoint &to, int steps)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    // At least one move is sent, even for steps of 0 or less. Each move lies on the straight line:
    // from (3,100) to (123,104) in 8 steps, step 4 is (3,100) + (120,4)*4/8 = (63,102), and the
    // last step lands exactly on `to`.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        QTest::mouseMove(handle, p);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
}

void timedDrag(PhoneWindow *window, ManualClock &clock, const QList<QPoint> &path, double secondsPerMove,
               double holdSeconds)
{
    QWindow *handle = window->windowHandle();
    if (!handle || path.isEmpty())
        return;
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, path.first());
    for (qsizetype i = 1; i < path.size(); ++i) {
        // The clock advances before each move, so each move arrives secondsPerMove after the one
        // before. With 5 points and 0.1 s, the last move comes 0.4 s after the press, and the
        // release follows after any hold.
        clock.advance(secondsPerMove);
        QTest::mouseMove(handle, path.at(i));
    }
    if (holdSeconds > 0) {
        clock.advance(holdSeconds);
        // After the hold, a second move at the same point delivers the held time through a move
        // event before the release.
        QTest::mouseMove(handle, path.last());
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, path.last());
}

void wheel(PhoneWindow *window, const QPoint &point, int dy)
{
    // Positive dy scrolls towards the end, which Qt reports as a negative delta. The angle delta
    // scales the pixels by 120/44: dy = 44 gives a pixel delta of (0,-44) and an angle delta of
    // (0,-120), one standard 120-unit step.
    const QPoint pixels(0, -dy);
    const QPointF global = window->mapToGlobal(QPointF(point));
    // A QPointer, because a handler may delete the widget during sendEvent; the loop then stops
    // instead of touching it.
    QPointer<QWidget> widget = window->childAt(point);
    if (!widget)
        widget = window;
    while (widget) {
        // A fresh event is built each round. An event the child ignored goes to its parent with
        // the position mapped into that parent, until a widget accepts it or the top window has
        // had it.
        QWheelEvent event(widget->mapFromGlobal(global), global, pixels, pixels * 120 / 44, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        if (!widget || event.isAccepted() || widget->isWindow())
            break;
        widget = widget->parentWidget();
    }
}

void swipeFromLeftEdge(PhoneWindow *window, int y, int distance)
{
    drag(window, QPoint(3, y), QPoint(3 + distance, y + 4));
}

void commitText(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(focus, &commit);
}

bool tapKeys(PhoneWindow *window, const QString &text)
{
    KeyboardView *keyboard = window->keyboardView();
    if (!keyboard->isVisible())
        return false;
    for (const QChar c : text) {
        const QRectF key = keyboard->keyRect(QString(c));
        if (key.isNull())
            return false;
        clickAt(window, keyboard->mapTo(window, key.center().toPoint()));
    }
    return true;
}

bool typeText(QWidget *input, const QString &text)
{
    if (!input)
        return false;
    if (QApplication::focusWidget() != input)
        click(input);
    if (QApplication::focusWidget() != input)
        return false;
    commitText(text);
    return true;
}

QString screenshotFolder()
{
    const QByteArray configured = qgetenv("OUXUN_SCREENSHOT_DIR");
    if (!configured.isEmpty())
        return QString::fromLocal8Bit(configured);
    // The build folder is the nearest folder above the test executable with a CMake cache.
    QDir dir(QCoreApplication::applicationDirPath());
    // Walks up from the executable's folder; cdUp fails at the filesystem root, which ends the
    // loop, and the screenshots then go beside the executable.
    do {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return dir.filePath(QStringLiteral("screenshots"));
    } while (dir.cdUp());
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
}

QString saveScreenshot(PhoneWindow *window, const QString &name)
{
    const QString folder = screenshotFolder();
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const QImage image = window->snapshot();
    // An empty string means either the folder could not be made or the PNG could not be written.
    return image.save(path, "PNG") ? path : QString();
}

bool imageFits(const QLabel *label)
{
    const QSizeF image = imageSize(label->pixmap());
    const QSizeF box = label->contentsRect().size();
    if (image.isEmpty() || box.isEmpty())
        return false;
    // With scaled contents the picture is stretched to the box, so it only shows whole if the
    // proportions match within 0.05. For example, 800x600 (1.333) in a 300x226 box (1.327) differs
    // by 0.006 and fits. Otherwise the picture is drawn unscaled and must be no larger than the
    // box in either dimension.
    if (label->hasScaledContents())
        return std::abs(image.width() / image.height() - box.width() / box.height()) < 0.05;
    return image.width() <= box.width() && image.height() <= box.height();
}

bool writePhonePhoto(const QString &path)
{
    // Made once per test program: encoding it takes a few seconds.
    static const QByteArray jpeg = [] {
        QImage photo(8000, 6000, QImage::Format_RGB888);
        photo.fill(QColor(220, 30, 30));
        QPainter(&photo).fillRect(4000, 0, 4000, 6000, QColor(30, 30, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 90);
        return bytes;
    }();
    QFile file(path);
    // False when encoding produced no bytes, when the file cannot be opened, or when fewer bytes
    // were written than the JPEG holds.
    return !jpeg.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

bool waitForPaint(QWidget *widget, int timeoutMs)
{
    // qWaitFor processes events between polls, so painting can progress. Each poll grabs the
    // widget and compares every pixel with the top-left one, succeeding at the first that differs.
    // A null or hidden widget polls false until the time-out.
    return QTest::qWaitFor(
        [widget] {
            if (!widget || !widget->isVisible())
                return false;
            const QImage image = widget->grab().toImage();
            if (image.isNull())
                return false;
            const QRgb first = image.pixel(0, 0);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != first)
                        return true;
            return false;
        },
        timeoutMs);
}

void processDeferredDeletes()
{
    // Run twice: objects deleted in the first pass can call deleteLater on others, and the second
    // pass delivers those.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void addScreenRows()
{
    QTest::addColumn<QSize>("screen");
    // Row names come from the size, e.g. "375x667", so a failure names the screen it happened on.
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)})
        QTest::addRow("%dx%d", size.width(), size.height()) << size;
}

} // namespace UiTest
