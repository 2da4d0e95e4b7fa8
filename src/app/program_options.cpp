/*
 * Finds the launch option that asks for a text instead of a normal run, and composes that text.
 * The functions keep no state: requested says which text is wanted, and versionText or helpText
 * builds it.
 */
#include "app/program_options.h"

ProgramOptions::Request ProgramOptions::requested(const QStringList& arguments)
{
    // Index 0 is the program's name. The first option found wins and other arguments are passed
    // over: "veltrane page.html -h -v" gives Help.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return Request::Version;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Request::Help;
    }
    return Request::Run;
}

QString ProgramOptions::versionText(const Versions& versions)
{
    // One arg call fills all five places in a single pass, in the order given, so a percent sign
    // inside a value is left alone.
    return QStringLiteral("Veltrane %1\nQt %2, Qt WebEngine %3\nChromium %4 (security patches up to Chromium %5)\n")
        .arg(versions.veltrane, versions.qt, versions.webEngine, versions.chromium, versions.securityPatch);
}

QString ProgramOptions::helpText()
{
    return QStringLiteral(
        "Usage: veltrane [ADDRESS | FILE]\n"
        "\n"
        "Tabbed web browser with a Russian interface and its own download manager.\n"
        "Opens ADDRESS (http, https or file:) or an existing FILE in a new tab after\n"
        "the start page. While Veltrane runs for the same state folder, a launch\n"
        "hands its argument to that browser, which opens it, and exits at once.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this text and exit\n"
        "  -v, --version  show the versions of Veltrane, Qt and the web engine\n"
        "                 (Chromium and its security-patch level) and exit\n"
        "\n"
        "Environment:\n"
        "  VELTRANE_HOME  another folder for the settings and downloads, and so\n"
        "                 another browser beside the one of the default folder\n"
        "\n"
        "See veltrane(1).\n");
}
