/*
 * Sets the disposition of SIGXFSZ, which holds for the whole process, whichever thread writes.
 */
#include "platform/desktop/file_size_limit.h"

#include <csignal>

void IgnoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
