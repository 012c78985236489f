#include "presets/PresetFileDialog.h"

PresetFileDialog::PresetFileDialog() = default;
PresetFileDialog::~PresetFileDialog() = default;

void PresetFileDialog::close() { chooser.reset(); }

void PresetFileDialog::launch (const Request& request, Completion onChosen)
{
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
