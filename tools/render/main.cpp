// morvane-render: renders a WAV file through the plug-in with the offline host.
//   morvane-render IN.wav OUT.wav [--block N] [--set ID=VALUE ...]
//                  [--state FILE] [--save-state FILE] [--bypass]
// Input: integer PCM (8 to 32 bits) or float (32 or 64 bits) WAV, mono or
// stereo. Output is 32-bit float WAV at the input's rate; it is written to a temporary
// file and moved into place only when everything succeeded.

#include "tools/host/OfflineHost.h"
#include "tools/render/WavFileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <optional>

namespace
{
// A default juce::File stands for an option not given; run tests stateIn and stateOut against it.
// settings keeps the order of the command line, and run applies it in that order.
struct Options
{
    juce::File input, output, stateIn, stateOut;
    int blockSize = 512;
    bool bypass = false;
    std::vector<std::pair<juce::String, float>> settings;
};

int fail (const juce::String& message)
{
    std::cerr << "morvane-render: " << message << std::endl;
    return 1;
}

constexpr const char* usage =
    "usage: morvane-render IN.wav OUT.wav [--block N] [--set ID=VALUE ...] "
    "[--state FILE] [--save-state FILE] [--bypass]";

// Returns nullopt with error set on the first bad argument. The count of file names is checked
// only after the loop, so an unknown option is reported before a missing file.
std::optional<Options> parse (const juce::StringArray& args, juce::String& error)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advances the loop's own i, so the value is not examined as an argument and may begin
        // with dashes.
        auto next = [&]() -> std::optional<juce::String> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };

        if (arg == "--bypass")
        {
            options.bypass = true;
        }
        else if (arg == "--block" || arg == "--set" || arg == "--state" || arg == "--save-state")
        {
            const auto value = next();

            if (! value)
            {
                error = arg + " needs a value";
                return std::nullopt;
            }

            if (arg == "--block")
            {
                // Allowing digits only rules out signs and spaces, and an empty text counts as 0
                // and fails the lower bound. Seven digits always fit an int; longer text is
                // refused whatever getIntValue makes of it, leading zeros included.
                if (! value->containsOnly ("0123456789") || value->getIntValue() < 1 || value->length() > 7)
                {
                    error = "--block needs a whole number of samples from 1 to 9999999, not '" + *value + "'";
                    return std::nullopt;
                }
                options.blockSize = value->getIntValue();
            }
            else if (arg == "--set")
            {
                // Splits at the first '='. In "a=1=2" the number is "1=2", strtod stops at the
                // second '=' and the setting is refused. Without '=' the id is the whole text, so
                // contains is tested separately.
                const auto id = value->upToFirstOccurrenceOf ("=", false, false).trim();
                const auto number = value->fromFirstOccurrenceOf ("=", false, false).trim();
                const auto parsed = number.getCharPointer();
                char* end = nullptr;
                const double v = std::strtod (parsed.getAddress(), &end);

                if (! value->contains ("=") || id.isEmpty() || number.isEmpty() || end == nullptr || *end != 0
                    || ! std::isfinite (v))
                {
                    error = "--set needs ID=VALUE with a number, not '" + *value + "'";
                    return std::nullopt;
                }
                options.settings.emplace_back (id, static_cast<float> (v));
            }
            else if (arg == "--state")
            {
                options.stateIn = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
            }
            else
            {
                options.stateOut = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
            }
        }
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
        {
            positional.add (arg);
        }
    }

    if (positional.size() != 2)
    {
        error = usage;
        return std::nullopt;
    }

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

// Reads and renders the whole signal in memory first, then writes a temporary file, then the state
// file, and moves the output into place last. Until that last step an earlier output is left as it
// was.
int run (const Options& options)
{
    if (! options.input.existsAsFile())
        return fail ("cannot read input file " + options.input.getFullPathName());

    WavFileReader reader;
    juce::String error;

    if (! reader.read (options.input, error))
        return fail (error);

    const int channels = reader.getNumChannels();

    if (channels != 1 && channels != 2)
        return fail ("the plug-in takes mono or stereo input, " + options.input.getFileName() + " has "
                     + juce::String (channels) + " channels");

    auto& signal = reader.getSamples();
    const double sampleRate = reader.getSampleRate();

    OfflineHost host (channels);

    // The state is loaded before the single settings so that --set values override it; the other
    // way round, the chunk could overwrite them.
    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock chunk;

        if (! options.stateIn.loadFileAsData (chunk))
            return fail ("cannot read state file " + options.stateIn.getFullPathName());

        host.setState (chunk);
    }

    for (const auto& [id, value] : options.settings)
    {
        juce::String error;

        if (! host.setParameter (id, value, error))
            return fail (error);
    }

    host.setBypassed (options.bypass);
    // Must come before processing. processInBlocks works in place, so signal, which is the
    // reader's own buffer, holds the output afterwards.
    host.prepare (sampleRate);
    host.processInBlocks (signal, options.blockSize);

    // Placed beside the output, so the move stays within one folder; out.wav uses
    // .out.wav.partial. A leftover must go first, because FileOutputStream appends to an existing
    // file.
    const auto temporary = options.output.getSiblingFile ("." + options.output.getFileName() + ".partial");
    temporary.deleteFile();

    {
        // The enclosing scope destroys the writer, which completes the header and closes the file,
        // before the move below.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (temporary);

        if (! static_cast<juce::FileOutputStream*> (stream.get())->openedOk())
            return fail ("cannot write " + options.output.getFullPathName());

        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), 32, {}, 0));

        if (writer == nullptr)
            return fail ("cannot write " + options.output.getFullPathName());

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()))
        {
            // Closes the file first; some platforms refuse to delete an open file.
            writer.reset();
            temporary.deleteFile();
            return fail ("cannot write " + options.output.getFullPathName());
        }
    }

    // Saved before the move, so that a failure here leaves an earlier output unreplaced.
    if (options.stateOut != juce::File())
    {
        const auto chunk = host.getState();

        if (! options.stateOut.replaceWithData (chunk.getData(), chunk.getSize()))
        {
            temporary.deleteFile();
            return fail ("cannot write state file " + options.stateOut.getFullPathName());
        }
    }

    if (! temporary.moveFileTo (options.output))
    {
        temporary.deleteFile();
        return fail ("cannot write " + options.output.getFullPathName());
    }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's message manager must outlive the processor, so it is created first and destroyed
    // after run has returned.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = parse (args, error);

    if (! options)
        return fail (error);

    return run (*options);
}
