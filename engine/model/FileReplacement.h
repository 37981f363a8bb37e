#pragma once

#include <cstdio>
#include <functional>

// Writes a file so that it is either replaced whole or left as it was: `write` fills a new file
// beside the target (through the stream it is given; it returns false to give up), which is
// flushed to disk and renamed over the target, an operation that is atomic within one file
// system. Any failure (no space, a failed write, `write` giving up, an exception) removes the new
// file and leaves an existing target byte for byte as it was. A symbolic link is followed, so the
// file it points to is replaced and the link stays; a replaced file keeps its permissions.
// An existing target that may not be written, or that is no regular file (a device, a FIFO, a
// socket or a folder, also behind a link), is not replaced.
bool ReplaceFile(const char* fileName, const std::function<bool(std::FILE*)>& write);
