// The small file helpers the reader and the outputs share.
#pragma once

#include <cstddef>

namespace tabrix {

// A temporary file without a name, read and written, in TMPDIR (else /tmp); -1 when none
// can be made. It never has a name where the file system allows it (O_TMPFILE); elsewhere
// it is made as "<folder>/<stem>-XXXXXX" and loses the name at once.
int makeUnnamedTempFile(const char* stem);

// Writes all n bytes, going on after interrupted and partial writes. False on an error.
bool writeAll(int fd, const void* data, size_t n);

}  // namespace tabrix
