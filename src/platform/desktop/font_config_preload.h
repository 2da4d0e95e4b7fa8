#pragma once

#include <thread>

// Loads the desktop's font configuration on a thread of its own while the
// application starts, so that the first text the windows lay out does not
// wait for it: reading it takes about 7 ms, which the UI thread would spend
// before the first page is asked for. The font library is safe to start from
// any thread; a second start meanwhile only waits for or repeats the work.
class FontConfigPreload {
public:
    FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;
    // Waits for the thread.
    ~FontConfigPreload();

private:
    std::thread m_thread;
};
