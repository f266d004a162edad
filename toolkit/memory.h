// The memory unit: every dynamic block of the client and the converter. A refusal is never
// returned: it ends the program with a message on standard error and status 1.
#pragma once

#include <cstddef>
#include <cstdint>

// A zero-filled block of size bytes; null for 0 without asking the system. A refused
// request (a negative size included) prints the refusal and exits with status 1.
void* Allocate(int32_t size);
// The same for sizes beyond 32 bits (whole local files held in memory).
void* AllocateBytes(size_t size);
// The same, but null when the system refuses: for a block whose size comes from outside
// (a listed or a local file size), where a refusal is the caller's to report.
void* TryAllocateBytes(size_t size);
// Gives back a block from Allocate or AllocateBytes (nothing for null).
void DeAllocate(void* p);

// Tests: the next request (of any thread) is refused as if the system answered rc.
void memory_refuse_next_for_tests(int rc);
