// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

// What a close request of the main window leads to (the settings are saved before, always).
enum class CloseOutcome {
    Quit,     // the close is granted and the program ends
    Hide,     // refused; the window goes to the tray and the program keeps running
    Minimise, // refused; no tray to go to, so the window is minimised and the program keeps running
    Stay,     // refused; the window stays as it is
};

// A hidden window always closes; a showing one hides unless quitOnClose, which asks first.
// Hiding needs a notification area to come back from: trayAvailable is asked at each close
// (a panel can come and go) and only when the window would hide; without one the window is
// minimised instead, so it stays on the task bar and a second start can restore it.
CloseOutcome DecideClose(bool showing, bool quitOnClose, const std::function<bool()>& trayAvailable,
                         const std::function<bool()>& confirmQuit);

inline constexpr const char* kQuitQuestion = "Wollen Sie Kalvento wirklich beenden?";
