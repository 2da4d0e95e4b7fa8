#pragma once

// Makes a write past the process's file-size limit (RLIMIT_FSIZE, `ulimit -f`)
// fail with EFBIG instead of ending the process with SIGXFSZ, so that a
// download that reaches the limit ends with its error text like any other
// write error. Called once at start-up, before the first file is written.
void IgnoreFileSizeLimitSignal();
