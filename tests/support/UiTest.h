#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class ManualClock;
class PhoneWindow;
class QAbstractButton;
class QLabel;
class TableView;
class TextField;

// Helpers for tests that drive screens as a driver would: find widgets by object name, tap them
// through the window (so whatever covers them takes the tap), drag, type Chinese text through an
// input-method commit, and save screenshots.
namespace UiTest {

// Shows the window and makes it the active one (text fields take the focus only there).
bool showWindow(PhoneWindow *window);

// The first widget under `root` with that object name (visible ones first), or nullptr.
QWidget *find(QWidget *root, const QString &objectName);
template <class T>
T *find(QWidget *root, const QString &objectName)
{
    return qobject_cast<T *>(find(root, objectName));
}
// A visible button under `root` whose text is `text`, or nullptr.
QAbstractButton *findButton(QWidget *root, const QString &text);
// The text field of row `row` of a form's table (the forms tag each row's field with row + 10);
// null while the row has no cell on screen.
TextField *formField(TableView *table, int row);

// Taps the centre of the widget through its window: false when the widget is not visible or
// something else lies on top of that point.
bool click(QWidget *widget);
// Taps a point of the window.
void clickAt(PhoneWindow *window, const QPoint &point);
// Presses at `from`, moves in steps to `to` and releases, through the window.
void drag(PhoneWindow *window, const QPoint &from, const QPoint &to, int steps = 8);
// A finger's drag through the window along `path`, each point `secondsPerMove` after the one
// before on the manual clock; the finger rests `holdSeconds` on the last point before it lifts.
void timedDrag(PhoneWindow *window, ManualClock &clock, const QList<QPoint> &path, double secondsPerMove,
               double holdSeconds = 0);
// A wheel turn of `dy` points towards the content's end (negative: towards its start) over the
// point, given to the widget there and up its parents until one takes it, as a wheel's is.
void wheel(PhoneWindow *window, const QPoint &point, int dy);
// A swipe from the window's left edge to the right, at height y.
void swipeFromLeftEdge(PhoneWindow *window, int y, int distance = 120);

// Taps the field (which raises the keyboard) and types the text as an input method commits it,
// which works for any script. False when the field did not take the focus.
bool typeText(QWidget *input, const QString &text);
// Commits text to whatever has the focus.
void commitText(const QString &text);
// Taps the keys of the window's keyboard, one for each character ("\n" the return key), through the
// window (so whatever covers a key takes its tap). False when the keyboard is down or has no key for
// a character.
bool tapKeys(PhoneWindow *window, const QString &text);

// Renders the window at the screen's scale and saves it as <name>.png in the screenshot folder
// (OUXUN_SCREENSHOT_DIR, else "screenshots" in the build folder). Returns the file's path, empty
// when it could not be written.
QString saveScreenshot(PhoneWindow *window, const QString &name);
QString screenshotFolder();

// Whether the label's picture shows whole in its box: scaled to the box at the picture's own
// proportions, or drawn at its size and no larger than the box.
bool imageFits(const QLabel *label);

// Writes a phone camera's photo of 48 megapixels (8000×6000) as a JPEG at `path`: its left half
// red, its right half blue. Decoded whole it would need more memory than the image reader allows.
bool writePhonePhoto(const QString &path);

// Waits until the widget shows more than one colour: a web page has had its first frame painted
// (the engine paints a moment after the load and says nothing when it has). False on time-out.
bool waitForPaint(QWidget *widget, int timeoutMs = 10000);

// Deletes the objects whose deletion is pending (screens that left, closed pop-ups).
void processDeferredDeletes();

// For a `_data()` table: a "screen" column (QSize) and a row for each phone screen the app is
// looked at on, 320x480, 375x667 and 414x736.
void addScreenRows();

} // namespace UiTest
