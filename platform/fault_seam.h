// SPDX-License-Identifier: MIT
#pragma once
// The fault-injection seam: the file calls of a test build that fail or end
// the process where a test asks.

#include "files.h"

namespace yrt {

// The fault-injection seam of the test builds (compiled in with
// YRT_FAULT_SEAM): the environment variable named here, read once when the
// program starts, makes the N-th call of one kind fail or end the process.
// Its value is "CALL,N,ACTION" or "CALL,N,ACTION,PATH": CALL is write
// (write_at, and a store through a mapping), read (read_at), sync
// (sync_file, sync_file_data, sync_directory) or lock (lock_file, lock_month_close), N counts those calls from 1, ACTION is fail
// (the call fails as on an I/O error, without touching the file), end (the
// process ends at once, before the call, with status fault_end_status, as if
// killed), wait (the call is made after a pause of fault_wait_seconds, a run
// caught in the middle) or bus (a store through a mapping raises the bus
// error of a store the system can't make; any other call fails). With PATH
// only the calls on that file count, whatever name it was opened by. Up to
// four plans, separated by ";", each count their own calls:
// "write,1,wait;write,5,end" pauses at one write and ends at a later one.
inline constexpr const char* fault_variable = "YRT_FAULT";
// A build with the seam that finds this variable set, to anything, walks the
// user file with writes on every filesystem, never through a mapping, so
// that the tests can run every walk both ways.
inline constexpr const char* write_path_variable = "YRT_WRITE_PATH";
// A build with the seam that finds this variable set to a folder copies each
// file it has just synced there whole, named "VOLUME-INDEX" after its
// identity in decimal: the disk as a power cut would find it is built from
// these copies.
inline constexpr const char* sync_copy_variable = "YRT_SYNC_COPIES";
// A build with the seam takes its boot identity (boot_identity in clock.h)
// from this variable, in hexadecimal digits, when it is set: a test's rerun
// "after a power cut" runs in another boot.
inline constexpr const char* boot_variable = "YRT_BOOT_ID";
// A build with the seam adds this number (decimal) to the volume of every
// file identity it reads, when set: a test's rerun "after a remount" sees
// the user file's volume renumbered.
inline constexpr const char* volume_variable = "YRT_VOLUME";
inline constexpr int fault_end_status = 99;
inline constexpr unsigned fault_wait_seconds = 2;

// The calls the seam counts, and where each of them asks it.
enum class FaultCall { write, read, sync, lock };

// What the seam does to a call: nothing, fail it, or (a store through a
// mapping) raise the bus error of a store the system can't make. Pauses and
// ends are done before it answers.
enum class FaultAction { none, fail, bus };

FaultAction fault_action_here(FaultCall call, const FileHandle& file);

// Whether this call is the one the fault-injection seam fails; ends the
// process instead when the seam says so. Always false in a build without it.
bool fault_here(FaultCall call, const FileHandle& file);

// Whether a test run asked for the walk with writes on every filesystem
// (write_path_variable). Always false in a build without the seam.
bool write_path_forced();

// The boot identity a test run gives (boot_variable), or null; always null
// in a build without the seam.
const char* boot_identity_forced();

// What a test run adds to every volume number (volume_variable); 0 in a
// build without the seam.
std::uint64_t volume_shift_forced();

// After a sync: a test build's copy of the file (sync_copy_variable).
void copy_at_sync(const FileHandle& file);

} // namespace yrt
