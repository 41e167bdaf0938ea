#pragma once

#include "QZHighlightButton.h"
#include "QZWarmPromptView.h"

#include <QLabel>

// The confirmations of the order steps: title "确认", the message, the cancel and confirm pair, and
// the tag the delegate tells them apart by.
inline QZWarmPromptView *showOrderPrompt(QZWarmPromptViewDelegate *delegate, QObject *controller,
                                         const QString &message, int tag)
{
    QZWarmPromptView *prompt = QZWarmPromptView::initWithNib();
    prompt->theTitleLabel()->setText(QStringLiteral("确认"));
    prompt->theMessageLabel()->setText(message);
    prompt->singleConfirmButton()->hide();
    prompt->setTag(tag);
    prompt->configWarmPromptViewWithDelegate(delegate, controller);
    return prompt;
}
