#pragma once
// Opening files without waiting on a FIFO. A FIFO named like an input would block the open until
// something writes it, and a device or directory reads as nothing or never ends, so neither is
// ever taken as an input; a FIFO where a file is written would block until something reads it.

#include <cstdio>
#include <string>

namespace plexwright {

inline constexpr const char *kNotRegularFile = "Not a regular file";

// Opens path for reading in binary mode without waiting on a FIFO. Anything but a regular file is
// refused. On failure gives null and, in whyNot, the system's error text or kNotRegularFile.
std::FILE *openRegularFile(const std::string &path, std::string *whyNot = nullptr);

// Whether path can be opened for reading at all, without waiting on a FIFO.
bool canOpenForReading(const std::string &path);

// Opens path for writing in binary mode ("wb", or "ab" with append), without waiting on a FIFO that
// nothing reads: such a FIFO fails with ENXIO in errno, as any other failure leaves its own.
std::FILE *openForWriting(const std::string &path, bool append = false);

}  // namespace plexwright
