#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Asks the user for a preset file. The default asks through the framework's
// native file chooser, launched asynchronously: a modal loop inside a plug-in's
// view hangs or crashes several hosts. Tests override launch and answer the
// request themselves, without a window.
class PresetFileDialog
{
public:
    enum class Mode
    {
        open,
        save // warns before overwriting an existing file
    };

    struct Request
    {
        Mode mode = Mode::open;
        juce::String title;
        juce::File initialFileOrDirectory;
        juce::String filePatterns;
    };

    // Called once on the message thread with the chosen file, or with an empty
    // juce::File when the user cancelled.
    using Completion = std::function<void (const juce::File& chosen)>;

    PresetFileDialog();
    virtual ~PresetFileDialog();

    // Shows the dialog and returns at once. Deleting the dialog while it is
    // shown closes it without calling the completion.
    virtual void launch (const Request& request, Completion onChosen);

    // Closes a shown dialog without calling its completion.
    virtual void close();

private:
    std::unique_ptr<juce::FileChooser> chooser, answeredChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetFileDialog)
};
