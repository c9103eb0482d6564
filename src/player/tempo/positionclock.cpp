/*
 * Blends each reported position into a prediction extrapolated from the previous read.
 */
#include "player/tempo/positionclock.h"

#include <cmath>

double PositionClock::read(double reported, double tempo, double now)
{
    if (!m_position || tempo != m_tempo || tempo <= 0) {
        m_position = reported;
        m_at = now;
        m_tempo = tempo;
        return reported;
    }
    const double predicted = *m_position + (now - m_at) * tempo;
    const double error = reported - predicted;
    // Predicted 10.0 and reported 10.2 give 10.02; reported 10.6 is taken whole.
    const double position = std::abs(error) > snap ? reported : predicted + gain * error;
    m_position = position;
    m_at = now;
    return position;
}
