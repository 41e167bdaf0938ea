#pragma once

class ViewController;

// Told by the message centre when the driver leaves it (it has marked the messages read by then).
// Optional; the grid menu answers it by recomputing its unread dot.
class QZMessageControllerDelegate {
public:
    virtual ~QZMessageControllerDelegate() = default;
    virtual void messageController(ViewController *messageController, bool refresh)
    {
        (void)messageController;
        (void)refresh;
    }
};
