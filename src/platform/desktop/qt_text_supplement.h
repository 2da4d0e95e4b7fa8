#pragma once

#include <QTranslator>

// Russian for the few texts of Qt's own dialogs that a release's Russian
// catalogue lacks: Qt 6.11 gave the file dialog's "Look in:" and "Files of
// type:" their shortcut letters ("&Look in:", "Files of &type:"), and its
// catalogue still has only the old texts. Installed before the catalogues,
// so that wherever a catalogue has a text, the catalogue's is shown.
class QtTextSupplement : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};
