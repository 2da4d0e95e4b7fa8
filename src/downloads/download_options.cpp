/*
 * Turns the typed options into plain numbers, keeping no state between calls.
 */
#include "downloads/download_options.h"

quint32 BindFlagsOf(const TBindInfoOptions& options)
{
    quint32 flags = 0;
    // AsyncStorage (position 1) and NeedFile (position 6) give 2 | 64 = 66; an empty set gives 0.
    for (TBindInfoOption option : options)
        flags |= 1u << static_cast<int>(option);
    return flags;
}

quint32 BindVerbOf(TBindVerbOption method)
{
    // The number is the enumerator's position, so reordering TBindVerbOption would change the
    // verb.
    return static_cast<quint32>(method);
}

quint32 CodePageNumberOf(TCodePageOption codePage)
{
    switch (codePage) {
    case TCodePageOption::Ansi:
        return 0;
    case TCodePageOption::OEM:
        return 1;
    case TCodePageOption::Mac:
        return 2;
    case TCodePageOption::ThreadsAnsi:
        return 3;
    case TCodePageOption::Symbol:
        return 42;
    case TCodePageOption::UTF7:
        return 65000;
    case TCodePageOption::UTF8:
        return 65001;
    }
    return 0;
}
