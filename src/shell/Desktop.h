// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// The program's ways out to the system: the online state, the browser and mail program, other
// programs, and waiting while the window stays responsive. All run on the GUI thread.

// True exactly when the system reports a working connection to the internet: the network
// information backend where one loads (in the network module, core/NetModule.h), else a default
// route over a non-loopback interface that is up and running. False when neither can tell. No
// server is contacted.
bool IsOnline();

// Opens http, https and mailto addresses in the user's browser or mail program; every other
// address is ignored. Failures stay silent.
void OpenUrl(const QString& address);

// Starts the file: an executable file as a program, anything else with its associated
// application. Failures stay silent.
void RunProgram(const QString& path);

// Handles waiting events at least once, then keeps handling them until ms milliseconds have
// passed. State read before the call may have changed after it.
void WaitWithMessages(int ms);

// Seams for tests and for scripted runs: replace the online check and the opening of addresses.
// An empty function restores the system's.
void SetOnlineProbe(std::function<bool()> probe);
void SetUrlOpener(std::function<void(const QUrl&)> opener);

// The default-route part of IsOnline on the texts of /proc/net/route and /proc/net/ipv6_route;
// interfaceUp tells whether a named interface is up and not a loopback.
bool HasDefaultRoute(const QByteArray& route, const QByteArray& ipv6Route,
                     const std::function<bool(const QString&)>& interfaceUp);
