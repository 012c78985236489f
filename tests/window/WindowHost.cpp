// A small host that loads the built VST3 through JUCE's hosting, opens its
// editor in a real top-level X window and plays it with real X input events
// (xdotool): drags the Drive knob, clicks Boost, drags the corner resizer. It
// then checks what the host sees and saves a screenshot of the window.
//
//   morvane-window-host BUNDLE.vst3 SCREENSHOT.png [GUITAR.wav]
//
// Needs DISPLAY to name a running X server with no window manager (Xvfb), so
// the window sits where it is put. Exit code 0 when every check passed.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
constexpr int designWidth = 1413;
constexpr int designHeight = 610;

int failures = 0;

void check (bool ok, const juce::String& what)
{
    std::printf ("%s: %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    std::fflush (stdout);
    if (! ok)
        ++failures;
}

// Runs f on the message thread and waits for it.
template <typename F>
auto onMessageThread (F&& f) -> decltype (f())
{
    using Result = decltype (f());
    juce::WaitableEvent done;
    if constexpr (std::is_void_v<Result>)
    {
        juce::MessageManager::callAsync ([&] { f(); done.signal(); });
        done.wait (10000);
    }
    else
    {
        Result result {};
        juce::MessageManager::callAsync ([&] { result = f(); done.signal(); });
        done.wait (10000);
        return result;
    }
}

bool xdotool (const juce::String& args)
{
    const auto command = "xdotool " + args;
    const bool ok = std::system (command.toRawUTF8()) == 0;
    juce::Thread::sleep (40);
    return ok;
}

// Presses at from, moves there to in small steps as a hand would, releases.
void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12)
{
    xdotool ("mousemove " + juce::String (from.x) + " " + juce::String (from.y));
    xdotool ("mousedown 1");
    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + (to - from) * i / steps;
        xdotool ("mousemove " + juce::String (p.x) + " " + juce::String (p.y));
    }
    xdotool ("mouseup 1");
}

void click (juce::Point<int> at)
{
    xdotool ("mousemove " + juce::String (at.x) + " " + juce::String (at.y));
    xdotool ("click 1");
}

// Grabs the screen area from the X server: what the window really shows,
// the plug-in's embedded window included.
juce::Image grabScreen (juce::Rectangle<int> area)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;
    if (XImage* xi = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (xi, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff),
                                                           (juce::uint8) ((p >> 8) & 0xff),
                                                           (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (xi);
    }
    XCloseDisplay (display);
    return result;
}

// The window's size as the X server has it.
juce::Rectangle<int> xWindowSize (::Window window)
{
    juce::Rectangle<int> size;
    if (Display* display = XOpenDisplay (nullptr))
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, window, &attributes) != 0)
            size = { attributes.width, attributes.height };
        XCloseDisplay (display);
    }
    return size;
}

// With no window manager running, the EWMH atoms were never created, and the
// framework's window set-up writes properties under atom 0 (a BadAtom that
// ends the process). Creating them first stands in for what any window
// manager does when it starts.
void createWindowManagerAtoms()
{
    static const char* const names[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS",
        "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE",
        "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
    };

    if (Display* display = XOpenDisplay (nullptr))
    {
        for (const char* name : names)
            XInternAtom (display, name, False);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

// Feeds a guitar clip through the plug-in so the VU needle shows a level in
// the screenshot.
class AudioFeeder : public juce::Thread
{
public:
    AudioFeeder (juce::AudioPluginInstance& p, juce::AudioBuffer<float> clip)
        : juce::Thread ("audio feeder"), plugin (p), source (std::move (clip))
    {
    }

    ~AudioFeeder() override { stopThread (2000); }

    void run() override
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;

        while (! threadShouldExit() && source.getNumSamples() >= blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch % source.getNumChannels(), position, blockSize);
            position = (position + blockSize) % (source.getNumSamples() - blockSize);

            {
                const juce::ScopedLock lock (plugin.getCallbackLock());
                plugin.processBlock (block, midi);
            }
            wait (blockSize * 1000 / 48000);
        }
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> source;
};

juce::AudioBuffer<float> readClip (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> clip ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&clip, 0, clip.getNumSamples(), 0, true, true);
    return clip;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

class Session
{
public:
    Session (juce::AudioPluginInstance& p, juce::Component& w) : plugin (p), window (w) {}

    // The plug-in's design point (x, y) on screen, at the window's present scale.
    juce::Point<int> onScreen (float x, float y) const
    {
        const auto bounds = screenBounds();
        const float ratio = (float) bounds.getWidth() / (float) designWidth;
        return bounds.getPosition() + juce::Point<float> (x * ratio, y * ratio).roundToInt();
    }

    juce::Rectangle<int> xSize() const
    {
        const auto handle = onMessageThread ([this]
        {
            auto* peer = window.getPeer();
            return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : (::Window) 0;
        });
        return handle != 0 ? xWindowSize (handle) : juce::Rectangle<int>();
    }

    juce::Rectangle<int> screenBounds() const
    {
        return onMessageThread ([this] { return window.getScreenBounds(); });
    }

    float valueOf (const juce::String& name) const
    {
        return onMessageThread ([this, name]
        {
            auto* p = findParameter (plugin, name);
            return p != nullptr ? p->getValue() : -1.0f;
        });
    }

    void settle() const
    {
        // Lets both message loops (the host's and the plug-in's, run from the
        // host's run loop) deliver what the input started.
        juce::Thread::sleep (400);
        onMessageThread ([] {});
    }

    void run (const juce::File& screenshot)
    {
        // Wait for the plug-in's window to be mapped and painted.
        for (int i = 0; i < 50 && screenBounds().isEmpty(); ++i)
            juce::Thread::sleep (100);
        juce::Thread::sleep (1500);

        const auto opened = screenBounds();
        std::printf ("opened at %d x %d\n", opened.getWidth(), opened.getHeight());
        check (opened.getWidth() == 494 && opened.getHeight() == 213, "the first opening is 494 x 213");

        const float driveBefore = valueOf ("Drive");
        const float boostBefore = valueOf ("Boost Switch");
        check (driveBefore == 0.0f && boostBefore == 0.0f, "Drive and Boost start at their defaults");
        check (valueOf ("Link") >= 0.5f, "Link starts on");

        // The Drive knob: design rectangle (283, 294, 162, 153). The knob
        // works in design pixels, 250 of them for its full range, so 20
        // screen pixels at this scale turn it by about 8 of its 36 dB.
        const auto driveCentre = onScreen (283 + 81, 294 + 76);
        drag (driveCentre, driveCentre - juce::Point<int> (0, 20));
        settle();

        const float drive = -36.0f + 36.0f * valueOf ("Drive");
        const float output = 36.0f * valueOf ("Output Knob");
        std::printf ("after the drag: Drive %.4f dB, Output %.4f dB\n", drive, output);
        check (drive > -33.0f && drive < -20.0f, "dragging Drive up raises the drive the host sees");
        check (std::abs (output + drive) < 0.01f, "with Link on the host sees Output at minus Drive");

        // Boost: design rectangle (76, 122, 124, 153).
        click (onScreen (76 + 62, 122 + 76));
        settle();
        check (valueOf ("Boost Switch") >= 0.5f, "clicking Boost switches it on for the host");

        // The corner resizer: the bottom-right 18 x 18 pixels of the view.
        const auto corner = opened.getBottomRight() - juce::Point<int> (6, 6);
        drag (corner, corner + juce::Point<int> (500, 300), 20);
        settle();
        juce::Thread::sleep (600);

        const auto resized = screenBounds();
        std::printf ("resized to %d x %d\n", resized.getWidth(), resized.getHeight());
        check (resized.getWidth() > opened.getWidth(), "dragging the corner enlarges the window");
        check (resized.getWidth() >= 353 && resized.getWidth() <= designWidth
                   && resized.getHeight() >= 152 && resized.getHeight() <= designHeight,
               "the new size lies within the limits");
        check (std::abs (resized.getHeight() - resized.getWidth() * (double) designHeight / designWidth) <= 1.5,
               "the new size keeps the aspect ratio");
        check (xSize() == resized.withZeroOrigin(), "the X window has that size too");

        // A resize far past the largest size stops at it.
        const auto corner2 = resized.getBottomRight() - juce::Point<int> (6, 6);
        drag (corner2, corner2 + juce::Point<int> (900, 50), 20);
        settle();
        juce::Thread::sleep (600);
        const auto largest = screenBounds();
        std::printf ("pulled to %d x %d\n", largest.getWidth(), largest.getHeight());
        check (largest.getWidth() == designWidth && largest.getHeight() == designHeight,
               "pulling past the largest size stops at 1413 x 610");

        // Back to a mid size for the picture.
        const auto corner3 = largest.getBottomRight() - juce::Point<int> (6, 6);
        drag (corner3, corner3 - juce::Point<int> (423, 183), 20);
        settle();
        juce::Thread::sleep (1000);

        const auto shown = screenBounds();
        const auto picture = grabScreen (shown);
        check (picture.isValid(), "the screen can be grabbed");
        if (picture.isValid())
        {
            screenshot.deleteFile();
            juce::FileOutputStream out (screenshot);
            juce::PNGImageFormat png;
            check (out.openedOk() && png.writeImageToStream (picture, out),
                   "screenshot written to " + screenshot.getFullPathName());
            std::printf ("screenshot %d x %d\n", picture.getWidth(), picture.getHeight());
        }
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::Component& window;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE.vst3 SCREENSHOT.png [CLIP.wav]\n", argv[0]);
        return 2;
    }

    const juce::File bundle { juce::String (argv[1]) };
    const juce::File screenshot { juce::String (argv[2]) };
    const juce::File clipFile (argc > 3 ? juce::String (argv[3]) : juce::String());

    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.size() != 1)
    {
        std::fprintf (stderr, "no plug-in in %s\n", argv[1]);
        return 1;
    }

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "cannot load: %s\n", error.toRawUTF8());
        return 1;
    }

    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::fprintf (stderr, "the plug-in opened no editor\n");
        return 1;
    }

    // A real top-level window at the screen's top-left corner.
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);

    std::unique_ptr<AudioFeeder> feeder;
    if (clipFile.existsAsFile())
    {
        feeder = std::make_unique<AudioFeeder> (*plugin, readClip (clipFile));
        feeder->startThread();
    }

    Session session (*plugin, *editor);

    struct Driver : juce::Thread
    {
        Driver (Session& s, juce::File f) : juce::Thread ("x input driver"), session (s), file (std::move (f)) {}
        void run() override
        {
            session.run (file);
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
        Session& session;
        juce::File file;
    } driver (session, screenshot);

    driver.startThread();
    juce::MessageManager::getInstance()->runDispatchLoop();
    driver.stopThread (5000);

    feeder.reset();
    editor.reset();
    plugin->releaseResources();
    plugin.reset();

    std::printf ("%s\n", failures == 0 ? "all checks passed" : "some checks FAILED");
    return failures == 0 ? 0 : 1;
}
