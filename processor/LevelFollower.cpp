/*
 * Tracks a signal's peak level one sample at a time: a louder sample is taken over at once, a
 * quieter one lets the envelope sink.
 */
#include "processor/LevelFollower.h"

#include <cmath>

LevelFollower::LevelFollower (float rate)
    : sampleRate (rate)
{
    computeCoefficients();
}

void LevelFollower::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    attackCoefficient = 1.0f;
    computeCoefficients();
}

void LevelFollower::computeCoefficients()
{
    // After 0.8 s of silence the envelope is down to 1/e, about 0.37 of its start.
    releaseDecay = std::exp (-1.0f / (sampleRate * releaseSeconds));
    releaseCoefficient = 1.0f - releaseDecay;
}

float LevelFollower::process (float sample) noexcept
{
    const float magnitude = std::abs (sample);
    lastInput = magnitude;
    // Equality and NaN take the release path.
    currentCoefficient = magnitude > envelope ? attackCoefficient : releaseCoefficient;
    envelope = envelope + (magnitude - envelope) * currentCoefficient;
    return envelope;
}
