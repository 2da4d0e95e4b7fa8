#pragma once

#include <QString>

#include <cstdio>

class Dialogs;
class QProcessEnvironment;

// A later launch whose running browser does not answer in time (it hangs
// before it listens, or after): the user is told so, in a message box when
// there is a display to show one on, else on standard error, and the launch
// ends with status 1.
class UnansweredLaunch {
public:
    static const QString Text;

    // Whether Qt's platform, as `environment` chooses it, shows windows on
    // a display someone sees (offscreen and the like do not).
    static bool canShowMessages(const QProcessEnvironment& environment);
    // Says Text through `dialogs`, or on `errors` when there are none;
    // answers the exit status.
    static int report(Dialogs* dialogs, std::FILE* errors);
};
