#pragma once
// How many threads a video decoder gets.

// Two to four, never more than the machine's cores (one on a single core): frame threads
// hide a slow picture behind the next ones, and more than four add delay and memory for
// little gain at the sizes cameras record.
int decoderThreadCount(int cores);
