#include "presets/PresetFileDialog.h"

PresetFileDialog::PresetFileDialog() = default;
PresetFileDialog::~PresetFileDialog() = default;

void PresetFileDialog::close()
{
    chooser.reset();
    answeredChooser.reset();
}

void PresetFileDialog::launch (const Request& request, Completion onChosen)
{
    // A launch from an answer runs inside the answered chooser's callback,
    // which must not delete it: it goes at the next launch.
    answeredChooser = std::move (chooser);

    // Native dialog, file packages not treated as folders, no parent component.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFileOrDirectory,
                                                   request.filePatterns, true, false, nullptr);

    const int flags = request.mode == Mode::save
                          ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                | juce::FileBrowserComponent::warnAboutOverwriting
                          : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    chooser->launchAsync (flags, [done = std::move (onChosen)] (const juce::FileChooser& finished) {
        // getResult gives an empty file when the user cancelled.
        done (finished.getResult());
    });
}
