#include "Platform/Linux/IdleNotificationTracker.h"

#include "Platform/Clock.h"

#include <algorithm>

IdleNotificationTracker::IdleNotificationTracker(std::shared_ptr<const Clock> clock,
                                                 double timeoutSeconds)
    : m_clock(std::move(clock))
    , m_timeoutSeconds(timeoutSeconds)
{
}

void IdleNotificationTracker::idled()
{
    // A second idled without a resume between them is the compositor's error: the first one
    // still marks the start of the pause.
    if (!m_idledAt)
        m_idledAt = m_clock->now();
}

void IdleNotificationTracker::resumed()
{
    m_idledAt.reset();
}

void IdleNotificationTracker::lost()
{
    m_lost = true;
    m_idledAt.reset();
}

std::optional<double> IdleNotificationTracker::idleSeconds() const
{
    if (m_lost)
        return std::nullopt;
    if (!m_idledAt)
        return 0.0;
    // A wall clock set back during the pause must not make the idle time shrink below what the
    // compositor has already vouched for.
    const qint64 sinceIdled = std::max<qint64>(0, m_idledAt->msecsTo(m_clock->now()));
    return m_timeoutSeconds + double(sinceIdled) / 1000.0;
}
