#pragma once

#include "QZMessageFrame.h"
#include "TableView.h"

class Button;

// One message of the message centre: its time in a small grey pill and its text in a chat bubble,
// placed as its frame says. Made in code, transparent, no selection look.
class QZMessageCell : public TableViewCell {
    Q_OBJECT
public:
    explicit QZMessageCell(const QString &reuseIdentifier = QStringLiteral("QWCell"));

    Button *timeBtn() const { return timeBtn_; }
    Button *textContentBtn() const { return textContentBtn_; }
    const QZMessageFrame &messageFrame() const { return messageFrame_; }
    void setMessageFrame(const QZMessageFrame &frame);

protected:
    void layoutSubviews() override;

private:
    Button *timeBtn_ = nullptr;
    Button *textContentBtn_ = nullptr;
    QZMessageFrame messageFrame_;
};
