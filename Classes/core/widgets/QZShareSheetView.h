#pragma once

#include <QPointer>
#include <QWidget>

class Animation;
class Button;

// The share sheet of the app's web pages: four platform buttons tagged with their share type
// (1 WeChat chat, 2 WeChat moments, 3 QQ friend, 4 QQ zone) and a cancel button. It rises from
// below the screen into the middle of a dimmed backdrop, and goes back down when cancelled.
class QZShareSheetView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAnimationDuration = 0.5;
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 190;

    explicit QZShareSheetView(QWidget *parent = nullptr);

    // Puts the backdrop (black at 0.3, made on first use and kept) over `host` and moves the sheet
    // from just below its bottom edge to its centre.
    void showInView(QWidget *host);
    // Moves the sheet back below the bottom edge; then the sheet and the backdrop leave the screen.
    void hideSheet();

    bool isSheetShown() const;
    QWidget *backdrop() const { return backdrop_; }
    // The platform button of a share type (1 to 4).
    Button *platformButton(int type) const;
    Button *cancelButton() const { return cancelButton_; }

signals:
    void platformSelected(int type);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void moveCentreTo(const QPointF &centre, std::function<void()> then);

    QPointer<QWidget> backdrop_;
    QList<Button *> platformButtons_;
    Button *cancelButton_ = nullptr;
    QPointer<Animation> animation_;
    bool hiding_ = false;
};
