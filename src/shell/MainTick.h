// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <functional>

// The one-second main timer's tick without the timer: which of the four turns run, in which
// order, for the clock's current value.
class MainTick
{
public:
    struct Actions
    {
        virtual ~Actions() = default;
        virtual void ListTarifs() = 0;
        virtual void NewDayBegins() = 0;
        virtual void BannerTick() = 0;
        virtual void UpdateTick() = 0;
    };

    // LastHour starts at the clock's hour; LastDay at 0, so the first tick always sees a new day.
    explicit MainTick(std::function<QDateTime()> clock);

    // Hour check (a new hour repeats the search), day check (a new day of the month lets the
    // update check run again), then the banner's and the update's turn.
    void Tick(Actions& actions);

    int lastHour() const { return m_lastHour; }
    int lastDay() const { return m_lastDay; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    std::function<QDateTime()> m_clock;
    int m_lastHour;
    int m_lastDay = 0;
};
