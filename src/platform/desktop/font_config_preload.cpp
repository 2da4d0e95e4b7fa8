/*
 * Runs FcInit() on a thread; destroying it unjoined would call std::terminate().
 */
#include "platform/desktop/font_config_preload.h"

#include <fontconfig/fontconfig.h>

FontConfigPreload::FontConfigPreload() : m_thread([] { FcInit(); }) {}

FontConfigPreload::~FontConfigPreload()
{
    m_thread.join();
}
