#pragma once

#include <QDateTime>
#include <memory>
#include <optional>

class Clock;

// Seconds since the last input, from a compositor that says only when the user has gone without
// input for the notification's timeout ("idled") and when input comes back ("resumed"). Between a
// resume and the next idle the user counts as present (0 s); once idled, the last input lies one
// timeout before the event. A lost connection answers nothing from then on.
//
// Not thread-safe: its owner serialises the events and the reads.
class IdleNotificationTracker {
public:
    IdleNotificationTracker(std::shared_ptr<const Clock> clock, double timeoutSeconds);

    void idled();
    void resumed();
    void lost();
    std::optional<double> idleSeconds() const;

private:
    std::shared_ptr<const Clock> m_clock;
    double m_timeoutSeconds;
    std::optional<QDateTime> m_idledAt;
    bool m_lost = false;
};
