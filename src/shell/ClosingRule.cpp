#include "shell/ClosingRule.h"

CloseOutcome DecideClose(bool showing, bool quitOnClose, const std::function<bool()>& confirmQuit)
{
    if (!showing)
        return CloseOutcome::Quit;
    if (!quitOnClose)
        return CloseOutcome::Hide;
    return confirmQuit() ? CloseOutcome::Quit : CloseOutcome::Stay;
}
