// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/MainTick.h"

MainTick::MainTick(std::function<QDateTime()> clock)
    : m_clock(std::move(clock)), m_lastHour(m_clock().time().hour())
{
}

void MainTick::Tick(Actions& actions)
{
    const QDateTime now = m_clock();
    // Only the day of the month counts: a run suspended from the 5th of one month to the 5th of
    // the next sees no new day.
    const int hour = now.time().hour();
    if (hour != m_lastHour) {
        m_lastHour = hour;
        actions.ListTarifs();
    }
    const int day = now.date().day();
    if (day != m_lastDay) {
        m_lastDay = day;
        actions.NewDayBegins();
    }
    actions.BannerTick();
    actions.UpdateTick();
}
