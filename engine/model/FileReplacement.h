#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

// Writes a file so that it is either replaced whole or left as it was: `write` fills a new file
// beside the target (through the stream it is given; it returns false to give up), which is
// flushed to disk and renamed over the target, an operation that is atomic within one file
// system. Any failure (no space, a failed write, `write` giving up, an exception) removes the new
// file and leaves an existing target byte for byte as it was. A symbolic link is followed, so the
// file it points to is replaced and the link stays; a replaced file keeps its permissions.
// An existing target that may not be written, or that is no regular file (a device, a FIFO, a
// socket or a folder, also behind a link), is not replaced, nor a name whose links the system
// cannot follow (LinksCannotBeFollowed; errno ELOOP).
// On failure errno holds the reason of the step that failed (0 when `write` gave up without
// one).
bool ReplaceFile(const char* fileName, const std::function<bool(std::FILE*)>& write);

// Whether ReplaceFile could replace `fileName` as things stand: an existing target may be
// written and is a regular file (after symbolic links), and the folder that holds it may take a
// new file. Nothing is created or changed.
bool CanReplaceFile(const char* fileName);

// Whether the system cannot follow `fileName` for its links (ELOOP): the name leads round in a
// loop of links (LeadsRoundInALoop), or through more links than the system follows, anywhere on
// its way. It leads to no file that a write could reach; a write that replaced the name would put
// a regular file into the place of a link.
bool LinksCannotBeFollowed(const char* fileName);

// Whether `fileName` leads round in a loop of links, to no file: followed as the system follows
// it, a link comes up again while its own target is still being followed. The loop may lie
// anywhere on the way: in the chain of links the name starts, or in a folder of the name or of a
// link's target (`x -> lp/x` with `lp -> lp`). Writing through such a name is impossible, and
// replacing the link by a regular file would put that file into the place of what the link was
// to lead to. A chain that ends at a name that does not exist is no loop, nor one longer than the
// system follows.
bool LeadsRoundInALoop(const char* fileName);

// One file of ReplaceFiles: its name and the function that fills its new version.
struct FileReplacement {
    const char* fileName;
    std::function<bool(std::FILE*)> write;
};

// Replaces several files together, each as ReplaceFile does: every new file is written beside its
// target first, and only when all of them were written are they renamed over their targets, in
// order. A failure before the renames leaves every target as it was. A rename that fails after
// earlier ones succeeded (which the checks before it leave to races and failing disks) puts the
// targets already renamed back: each existing target is kept under a second name (a hard link)
// until all renames are done. False on any failure, with the index of the file that failed in
// *failed when it is given and the reason in errno, as ReplaceFile leaves it.
bool ReplaceFiles(const std::vector<FileReplacement>& files, std::size_t* failed = nullptr);
