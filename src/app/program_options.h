#pragma once

#include <QString>
#include <QStringList>

// The options a launch answers itself and ends on, before it hands anything
// to a running browser or starts one: --version and --help.
class ProgramOptions {
public:
    enum class Request { Run, Version, Help };

    // What the engine and its toolkit report of themselves at run time.
    struct Versions {
        QString veltrane;
        QString qt;
        QString webEngine;
        QString chromium;
        QString securityPatch;
    };

    // The first of the options among `arguments` (the program's name first).
    static Request requested(const QStringList& arguments);
    static QString versionText(const Versions& versions);
    static QString helpText();
};
