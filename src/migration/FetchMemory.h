#pragma once
// The allocator thresholds under which a table's copy keeps the memory of one fetch for the
// next: process-wide settings, made once in main() (or a test's or bench's own start),
// before any thread exists.

namespace tq::migration {

// Sets glibc's mmap threshold to 4 MiB and its trim threshold to 32 MiB for every thread of
// this process; child processes are not affected. The drivers allocate the rows of each
// fetch on the copy's reading thread, in a great many small pieces, and free them at the next
// fetch; with glibc's default, dynamic thresholds that thread's arena gives its freed top
// back to the system each time, only for the next fetch to fault the same pages in again.
// With these it keeps them, at no cost to the peak: a fetch's rows stay under the trim
// threshold, and its arrays of a few hundred kilobytes come from the arena rather than from
// a mapping of their own. bench/mainwindow/README.md has the measurements. Returns false
// when the allocator refused a threshold, or is not glibc's (nothing is set then); the copy
// works either way, only slower.
bool KeepFetchMemory();

} // namespace tq::migration
