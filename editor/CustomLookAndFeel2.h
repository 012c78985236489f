#pragma once

#include "FilmStripKnobLookAndFeel.h"

// The seven knob looks of the editor, one per knob; they differ only in their
// strip and its frame size.

// The Drive knob.
class CustomLookAndFeel2A final : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 162, frameHeight = 153;
    CustomLookAndFeel2A();
    ~CustomLookAndFeel2A() override;
};

// The Dry Mix knob.
class CustomLookAndFeel2B final : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 106, frameHeight = 99;
    CustomLookAndFeel2B();
    ~CustomLookAndFeel2B() override;
};

// The Output knob.
class CustomLookAndFeel2C final : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 148, frameHeight = 144;
    CustomLookAndFeel2C();
    ~CustomLookAndFeel2C() override;
};

// The Input Adj knob.
class CustomLookAndFeel2D final : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 102, frameHeight = 94;
    CustomLookAndFeel2D();
    ~CustomLookAndFeel2D() override;
};

// The Output Adj knob.
class CustomLookAndFeel2E final : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 97, frameHeight = 88;
    CustomLookAndFeel2E();
    ~CustomLookAndFeel2E() override;
};

// The Low Pass knob.
class CustomLookAndFeel2F final : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 92, frameHeight = 89;
    CustomLookAndFeel2F();
    ~CustomLookAndFeel2F() override;
};

// The High Pass knob.
class CustomLookAndFeel2G final : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 86, frameHeight = 80;
    CustomLookAndFeel2G();
    ~CustomLookAndFeel2G() override;
};
