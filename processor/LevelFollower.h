#pragma once

// Peak envelope with an instant attack and an exponential release.
class LevelFollower
{
public:
    explicit LevelFollower (float sampleRate);

    // Re-rates the follower and restarts its envelope from 0.
    void setSampleRate (float newSampleRate);

    // Steps the envelope with one input sample and returns it.
    float process (float sample) noexcept;

    float sampleRate;
    float lastInput = 0.0f;
    float envelope = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float currentCoefficient = 0.0f;
    float releaseDecay = 0.0f;
    float releaseSeconds = 0.8f;

private:
    void computeCoefficients();
};
