// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ClosingRule.h"

// The order keeps the callbacks lazy: trayAvailable is asked only for a showing window without
// quitOnClose, and confirmQuit only with quitOnClose.
CloseOutcome DecideClose(bool showing, bool quitOnClose, const std::function<bool()>& trayAvailable,
                         const std::function<bool()>& confirmQuit)
{
    if (!showing)
        return CloseOutcome::Quit;
    if (!quitOnClose)
        return trayAvailable() ? CloseOutcome::Hide : CloseOutcome::Minimise;
    return confirmQuit() ? CloseOutcome::Quit : CloseOutcome::Stay;
}
