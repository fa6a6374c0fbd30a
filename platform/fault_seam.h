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
// (write_at), read (read_at) or sync (sync_file), N counts those calls from 1,
// ACTION is fail (the call fails as on an I/O error, without touching the
// file), end (the process ends at once, before the call, with status
// fault_end_status, as if killed) or wait (the call is made after a pause of
// fault_wait_seconds, a run caught in the middle). With PATH only the calls
// on that file count, whatever name it was opened by.
inline constexpr const char* fault_variable = "YRT_FAULT";
// A build with the seam that finds this variable set, to anything, walks the
// user file with writes on every filesystem, never through a mapping, so
// that the tests can run every walk both ways.
inline constexpr const char* write_path_variable = "YRT_WRITE_PATH";
inline constexpr int fault_end_status = 99;
inline constexpr unsigned fault_wait_seconds = 2;

// The calls the seam counts, and where each of them asks it.
enum class FaultCall { write, read, sync };

// Whether this call is the one the fault-injection seam fails; ends the
// process instead when the seam says so. Always false in a build without it.
bool fault_here(FaultCall call, const FileHandle& file);

// Whether a test run asked for the walk with writes on every filesystem
// (write_path_variable). Always false in a build without the seam.
bool write_path_forced();

} // namespace yrt
