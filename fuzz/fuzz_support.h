// What the fuzz targets share: a scratch folder of their own, whole-file writes into it, and their checks.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>

// A fresh folder under the system's temporary folder, made once per process, with a trailing '/'.
const std::string& fuzz_scratch_folder();

// Replaces the file at path with size bytes; stops the process when that fails (the run is void).
void write_scratch_file(const std::string& path, const uint8_t* bytes, size_t size);

// Stops the process with a message when a rule the project keeps does not hold for an input.
void fuzz_expect(bool holds, const char* rule);

// Reads each of size bytes at bytes, so that the sanitizers check that all of them lie in memory the
// program owns. Reads the optimiser cannot drop: a loop whose result goes unused would be removed
// before the address sanitizer ever saw it.
void read_every_byte(const void* bytes, size_t size);
