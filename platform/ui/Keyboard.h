#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

class Animation;
class PhoneWindow;
struct Notification;

// The phone's keyboards. The pads let only their keys be typed.
enum class KeyboardType {
    Default,
    ASCIICapable,           // Latin letters, digits and punctuation; no Chinese
    NumbersAndPunctuation,  // opens on digits, letters one key away: anything
    EmailAddress,
    NumberPad,              // 0-9
    PhonePad,               // 0-9 + * #
    DecimalPad              // 0-9 and the decimal point
};

// What a keyboard notice carries.
struct KeyboardNotice {
    QRectF beginFrame;  // in the window, points
    QRectF endFrame;
    double animationDuration = 0;
    int animationCurve = 0;  // an AnimationCurve code
};

// The keyboard stand-in. A text field that gains the focus in a phone window raises a simulated
// keyboard at the bottom of the window; a focus that leaves text fields lowers it. Each move is told
// through the notification centre, before it starts ("will") and when it ends ("did"), with the
// frames, the duration and the curve in the user info.
class Keyboard : public QObject {
    Q_OBJECT
public:
    static inline const QString WillShowNotification = QStringLiteral("KeyboardWillShowNotification");
    static inline const QString DidShowNotification = QStringLiteral("KeyboardDidShowNotification");
    static inline const QString WillHideNotification = QStringLiteral("KeyboardWillHideNotification");
    static inline const QString DidHideNotification = QStringLiteral("KeyboardDidHideNotification");
    static inline const QString FrameBeginUserInfoKey = QStringLiteral("KeyboardFrameBeginUserInfoKey");
    static inline const QString FrameEndUserInfoKey = QStringLiteral("KeyboardFrameEndUserInfoKey");
    static inline const QString AnimationDurationUserInfoKey = QStringLiteral("KeyboardAnimationDurationUserInfoKey");
    static inline const QString AnimationCurveUserInfoKey = QStringLiteral("KeyboardAnimationCurveUserInfoKey");

    static constexpr double kAnimationDuration = 0.25;

    static Keyboard &shared();
    static KeyboardNotice noticeFrom(const Notification &notification);

    // The keyboard a text input raises (stored on the widget). On a line edit the pads also refuse
    // what their keys cannot type, whether typed, committed by an input method or pasted.
    static void setKeyboardType(QWidget *input, KeyboardType type);
    static KeyboardType keyboardType(const QWidget *input);
    // Whether the keyboard of that type can type the text.
    static bool canType(KeyboardType type, const QString &text);
    // The keyboard's height in points on a screen of that width (the letter keyboards carry the
    // row of suggestions above their keys; the pads and masked fields do not).
    static double heightFor(KeyboardType type, int screenWidth, bool secure = false);
    // The height of the keyboard that the input raises in its window.
    static double heightFor(const QWidget *input);

    bool isVisible() const { return visible_; }
    // Where the keyboard is (or is going), in its window, points.
    QRectF frame() const { return frame_; }
    double height() const { return visible_ ? frame_.height() : 0.0; }
    QWidget *inputWidget() const { return input_; }
    PhoneWindow *window() const;

    void windowDestroyed(PhoneWindow *window);

private:
    Keyboard();
    void focusChanged(QWidget *old, QWidget *now);
    void showFor(QWidget *input);
    void hide();
    void post(const QString &name, const QRectF &begin, const QRectF &end);

    bool visible_ = false;
    QRectF frame_;
    QPointer<QWidget> input_;
    QPointer<PhoneWindow> window_;
    QPointer<Animation> animation_;
};

// The drawing of the keyboard at the bottom of a phone window. Its keys type into the field that
// is being edited.
class KeyboardView : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardView(PhoneWindow *window);

    void setType(KeyboardType type, bool secure);
    KeyboardType type() const { return type_; }
    // Where the key that types `text` ("\n": the return key) lies on the keys shown now, in the
    // view; null when none does.
    QRectF keyRect(const QString &text) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Key {
        QRectF rect;
        QString label;
        QString sublabel;
        QString text;   // what it types; empty for the special keys
        int special = 0;  // a Qt::Key for backspace, return, shift and the layout switch
        bool dark = false;
    };
    void buildKeys();
    void press(const Key &key);

    KeyboardType type_ = KeyboardType::Default;
    bool secure_ = false;
    bool digits_ = false;
    bool shifted_ = false;
    double suggestionsHeight_ = 0;
    QVector<Key> keys_;
    int pressed_ = -1;
};
