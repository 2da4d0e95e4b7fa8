/*
 * Decides from extensions and file content whether a downloaded file may be opened. IsOpenAllowed
 * judges an extension alone, so it can be asked before there is a file; IsFileOpenAllowed applies
 * it to two extensions and then looks into the file on disk. Both read the public lists at each
 * call, so a change to them takes effect at once, while the list of content types is fixed.
 */
#include "downloads/open_rule.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

namespace {

// Types whose opening runs code: desktop entries, scripts, packages,
// installers and programs of Linux and of other systems that the desktop
// may hand to a compatibility layer.
const QStringList ProgramExtensions = {
    QStringLiteral("desktop"), QStringLiteral("sh"),      QStringLiteral("bash"),     QStringLiteral("zsh"),
    QStringLiteral("csh"),     QStringLiteral("ksh"),     QStringLiteral("fish"),     QStringLiteral("command"),
    QStringLiteral("run"),     QStringLiteral("bin"),     QStringLiteral("out"),      QStringLiteral("elf"),
    QStringLiteral("so"),      QStringLiteral("ko"),      QStringLiteral("AppImage"), QStringLiteral("deb"),
    QStringLiteral("rpm"),     QStringLiteral("snap"),    QStringLiteral("flatpak"),  QStringLiteral("flatpakref"),
    QStringLiteral("apk"),     QStringLiteral("jar"),     QStringLiteral("jnlp"),     QStringLiteral("py"),
    QStringLiteral("pyc"),     QStringLiteral("pyw"),     QStringLiteral("pyz"),      QStringLiteral("pl"),
    QStringLiteral("pm"),      QStringLiteral("rb"),      QStringLiteral("php"),      QStringLiteral("lua"),
    QStringLiteral("tcl"),     QStringLiteral("js"),      QStringLiteral("mjs"),      QStringLiteral("jse"),
    QStringLiteral("exe"),     QStringLiteral("msi"),     QStringLiteral("msp"),      QStringLiteral("bat"),
    QStringLiteral("cmd"),     QStringLiteral("com"),     QStringLiteral("scr"),      QStringLiteral("pif"),
    QStringLiteral("cpl"),     QStringLiteral("msc"),     QStringLiteral("hta"),      QStringLiteral("vbs"),
    QStringLiteral("vbe"),     QStringLiteral("wsf"),     QStringLiteral("wsh"),      QStringLiteral("ps1"),
    QStringLiteral("psm1"),    QStringLiteral("reg"),     QStringLiteral("lnk"),      QStringLiteral("inf"),
    QStringLiteral("application"),
};

// Content types that are programs whatever the file is called.
const QStringList ProgramTypes = {
    QStringLiteral("application/x-executable"),   QStringLiteral("application/x-pie-executable"),
    QStringLiteral("application/x-sharedlib"),    QStringLiteral("application/x-shellscript"),
    QStringLiteral("application/x-desktop"),      QStringLiteral("application/x-ms-dos-executable"),
    QStringLiteral("application/x-msdownload"),   QStringLiteral("application/x-msi"),
    QStringLiteral("application/java-archive"),   QStringLiteral("application/x-java-archive"),
    QStringLiteral("application/vnd.appimage"),   QStringLiteral("application/x-iso9660-appimage"),
    QStringLiteral("application/vnd.debian.binary-package"), QStringLiteral("application/x-rpm"),
    QStringLiteral("text/x-python"),              QStringLiteral("text/x-python3"),
    QStringLiteral("application/x-perl"),         QStringLiteral("application/x-ruby"),
    QStringLiteral("application/x-php"),          QStringLiteral("application/javascript"),
};

// Compares whole entries: "EXE" matches "exe", but ".exe" with its dot does not.
bool contains(const QStringList& list, const QString& extension)
{
    return list.contains(extension, Qt::CaseInsensitive);
}

} // namespace

// Copies the built-in list, so edits to OpenDenyList stay local to this object. That list is
// itself initialised at program start, so do not create an OpenRule during the static
// initialisation of another source file.
OpenRule::OpenRule()
    : OpenDenyList(ProgramExtensions)
{
}

bool OpenRule::IsOpenAllowed(const QString& extension) const
{
    if (contains(OpenDenyList, extension))
        return false;
    // An empty extension matches no built-in deny entry and is allowed here; once the allow list
    // has entries, it is refused unless an empty one is among them.
    if (OpenAllowList.isEmpty())
        return true;
    return contains(OpenAllowList, extension);
}

bool OpenRule::IsFileOpenAllowed(const QString& path, const QString& startExtension) const
{
    // suffix() is the part after the last dot, so "a.tar.gz" is judged as "gz". A download that
    // started as "setup.exe" and was saved as "setup.txt" is still refused, through
    // startExtension.
    if (!IsOpenAllowed(startExtension) || !IsOpenAllowed(QFileInfo(path).suffix()))
        return false;
    // MatchContent leaves the name out of the decision, so a shell script called "notes.txt" can
    // still be recognised by its interpreter line.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    for (const QString& program : ProgramTypes) {
        // inherits() is true for the type itself and for types derived from it, so subtypes of the
        // listed ones are refused without entries of their own.
        if (type.inherits(program))
            return false;
    }
    return true;
}
