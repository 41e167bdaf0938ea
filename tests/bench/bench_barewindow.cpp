// The yardstick of the start-up benchmark: a bare Qt Widgets window of the app's size showing a
// line of Chinese text. It logs when its first frame is painted and runs until it is ended.
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <cstdio>

namespace {
class Window : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!painted_) {
            painted_ = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("bare window: first frame painted\n");
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
    }

private:
    bool painted_ = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window(QString::fromUtf8("鸥迅司机 — 正在加载"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(375, 667);
    window.show();
    return app.exec();
}
